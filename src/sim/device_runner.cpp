// Device model runner.
#include "sim/device_runner.h"

#include <algorithm>

namespace plindar {

namespace {

// Longest sleep when nothing is due; Interrupt() wakes the thread sooner.
constexpr std::chrono::milliseconds kIdleWait{500};
// Pause after a failed receive, so a broken link cannot make the thread spin.
constexpr std::chrono::milliseconds kErrorBackoff{100};

}  // namespace

// The device list is copied from a separate model built from the same options, so Devices() can
// return it without taking model_mutex_; devices_ is declared before model_, so it is filled
// first. A null clock falls back to RealClock.
CDeviceRunner::CDeviceRunner(std::unique_ptr<CLinkHandle> link, const sim_device_options& options,
                             std::shared_ptr<const CClock> clock)
    : link_(std::move(link)),
      clock_(clock ? std::move(clock) : RealClock()),
      devices_(CDeviceModel(options).Devices()),
      model_(options) {}

CDeviceRunner::~CDeviceRunner() {
    Stop();
}

// The capture filter goes in before the thread exists; when it fails no thread is started, and
// Stop later only sets the flag and interrupts the link.
bool CDeviceRunner::Start(std::string* error) {
    if (!link_->SetFilter(CDeviceModel::CaptureFilter())) {
        *error = "cannot install the capture filter: " + link_->LastError();
        return false;
    }
    thread_ = std::thread(&CDeviceRunner::Run, this);
    return true;
}

// stop_ is set under stop_mutex_ before the notify, so a thread inside the error backoff's
// wait_for sees it; Interrupt makes a blocked Receive return Interrupted. The join runs only while
// the thread is joinable, so a second call just repeats the signals.
void CDeviceRunner::Stop() {
    {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        stop_ = true;
    }
    stop_signal_.notify_all();
    link_->Interrupt();
    if (thread_.joinable()) {
        thread_.join();
    }
}

sim_runner_stats CDeviceRunner::Stats() {
    std::lock_guard<std::mutex> lock(model_mutex_);
    return sim_runner_stats{model_.Stats(), frames_sent_, send_failures_, receive_errors_};
}

void CDeviceRunner::WithModel(const std::function<void(const CDeviceModel&)>& inspect) {
    std::lock_guard<std::mutex> lock(model_mutex_);
    inspect(model_);
}

// Each pass sends every frame already due, then waits in Receive no longer than until the next due
// frame, capped at kIdleWait. For example, a frame due in 30 ms gives a 30 ms wait, one already
// late gives 0, and an empty queue gives 500 ms.
void CDeviceRunner::Run() {
    std::vector<uint8_t> outgoing;
    uint8_t incoming[kMaxEthernetFrame];
    for (;;) {
        std::chrono::microseconds wait = kIdleWait;
        {
            std::lock_guard<std::mutex> lock(model_mutex_);
            const CClock::time_point now = clock_->Now();
            while (model_.PopDue(now, &outgoing)) {
                if (link_->Send(outgoing.data(), outgoing.size())) {
                    ++frames_sent_;
                } else {
                    ++send_failures_;
                }
            }
            if (auto due = model_.NextDue()) {
                wait = std::max(std::chrono::microseconds(0),
                                std::chrono::duration_cast<std::chrono::microseconds>(*due - now));
                wait = std::min<std::chrono::microseconds>(wait, kIdleWait);
            }
        }
        size_t length = 0;
        // Receive runs without model_mutex_, so Stats and WithModel can take the lock while the
        // thread waits for a frame.
        LinkReceive result = link_->Receive(incoming, sizeof(incoming), &length, wait);
        if (result == LinkReceive::Interrupted) {
            return;
        }
        if (result == LinkReceive::Frame) {
            std::lock_guard<std::mutex> lock(model_mutex_);
            model_.OnFrame(incoming, length, clock_->Now());
        } else if (result == LinkReceive::Error) {
            {
                std::lock_guard<std::mutex> lock(model_mutex_);
                ++receive_errors_;
            }
            std::unique_lock<std::mutex> lock(stop_mutex_);
            // The wait returns true only once stop_ is set, so Stop ends the backoff at once
            // instead of after the full 100 ms.
            if (stop_signal_.wait_for(lock, kErrorBackoff, [this] { return stop_; })) {
                return;
            }
        }
    }
}

}  // namespace plindar
