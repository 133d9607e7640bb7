// The capturing link provider and the handles it returns.
#include "protocol/capture_link.h"

#include <chrono>
#include <system_error>

#include "protocol/capture_filter.h"
#include "protocol/frame_format.h"

namespace plindar {

namespace {

// How often the receiving capture looks up from its wait: to see whether it is to
// stop, and to hand what is buffered to the file, so that a quiet run's capture
// is on disk within this time. It is not interrupted to stop, because an
// interrupted handle gives up the frames it holds, and those arrived in the run.
constexpr std::chrono::milliseconds kTapWait{50};
// Pause after a failed receive, so a broken capture cannot make its thread spin.
constexpr std::chrono::milliseconds kTapErrorBackoff{10};

// A caller's handle: everything goes to the wrapped one, and each frame that went
// out is recorded.
class CCaptureLinkHandle final : public CLinkHandle {
public:
    CCaptureLinkHandle(std::unique_ptr<CLinkHandle> inner, std::shared_ptr<CCaptureFile> file)
        : inner_(std::move(inner)), file_(std::move(file)) {}

    bool SetFilter(const std::string& expression) override { return inner_->SetFilter(expression); }
    bool Send(const uint8_t* frame, size_t length) override {
        return file_->SendAndWrite([&] { return inner_->Send(frame, length); }, frame, length);
    }
    size_t SendBatch(const link_frame* frames, size_t count) override {
        return file_->SendBatchAndWrite([&] { return inner_->SendBatch(frames, count); }, frames,
                                        count);
    }
    LinkReceive Receive(uint8_t* buffer, size_t capacity, size_t* length,
                        std::chrono::microseconds timeout) override {
        return inner_->Receive(buffer, capacity, length, timeout);
    }
    void Interrupt() override { inner_->Interrupt(); }
    void Wake() override { inner_->Wake(); }
    std::string LastError() const override { return inner_->LastError(); }
    uint64_t DroppedFrames() override { return inner_->DroppedFrames(); }

private:
    const std::unique_ptr<CLinkHandle> inner_;
    const std::shared_ptr<CCaptureFile> file_;
};

}  // namespace

CCaptureLinkProvider::CCaptureLinkProvider(std::shared_ptr<CLinkProvider> inner,
                                           std::shared_ptr<CCaptureFile> file)
    : inner_(std::move(inner)), file_(std::move(file)) {}

CCaptureLinkProvider::~CCaptureLinkProvider() {
    Stop();
}

std::unique_ptr<CLinkHandle> CCaptureLinkProvider::Open(const std::string& device,
                                                        const link_open_options& options,
                                                        LinkOpenError* error_kind,
                                                        std::string* error_text) {
    EnsureTap(device);
    std::unique_ptr<CLinkHandle> handle = inner_->Open(device, options, error_kind, error_text);
    if (!handle) {
        return nullptr;
    }
    return std::make_unique<CCaptureLinkHandle>(std::move(handle), file_);
}

void CCaptureLinkProvider::EnsureTap(const std::string& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_ || taps_.count(device) != 0) {
        return;
    }
    // Every frame that arrives is recorded once, here, whichever of the run's own
    // handles also receives it (the listener and the workers' path both see the
    // acknowledgements). What the run sends is recorded as it sends it.
    link_open_options options;
    options.buffer_bytes = kListenerBufferBytes;
    options.inbound_only = true;
    LinkOpenError error_kind = LinkOpenError::None;
    std::string error;
    std::unique_ptr<CLinkHandle> handle = inner_->Open(device, options, &error_kind, &error);
    if (handle && !handle->SetFilter(ProtocolFilter())) {
        error = "filter: " + handle->LastError();
        handle.reset();
    }
    if (!handle) {
        // Tried again at the next open (the run may be given the capability, or
        // another adapter); said once. A device that cannot be opened at all is
        // said by the caller's own open, which fails the same way.
        const bool callers_open_says_it = error_kind == LinkOpenError::PermissionDenied ||
                                          error_kind == LinkOpenError::NoSuchDevice;
        if (!tap_failure_said_ && !callers_open_says_it) {
            tap_failure_said_ = true;
            file_->Report("the capture " + file_->Path() + " cannot record what arrives on " +
                          device + " (" + error + "); it holds what the run sends");
        }
        return;
    }
    capture_tap tap;
    CLinkHandle* receiving = handle.get();
    tap.handle = std::move(handle);
    try {
        tap.thread = std::thread(&CCaptureLinkProvider::RecordArrivals, this, receiving);
    } catch (const std::system_error& failure) {
        if (!tap_failure_said_) {
            tap_failure_said_ = true;
            file_->Report("the capture " + file_->Path() + " cannot record what arrives on " +
                          device + " (" + failure.what() + "); it holds what the run sends");
        }
        return;
    }
    taps_.emplace(device, std::move(tap));
}

void CCaptureLinkProvider::RecordArrivals(CLinkHandle* handle) {
    uint8_t received[kLinkSnapshotLength];
    for (;;) {
        const bool stopping = stopping_.load(std::memory_order_acquire);
        size_t length = 0;
        // Once told to stop it only takes what is already there, then ends.
        const LinkReceive result = handle->Receive(
            received, sizeof(received), &length,
            stopping ? std::chrono::microseconds::zero() : std::chrono::microseconds(kTapWait));
        switch (result) {
            case LinkReceive::Frame:
                file_->Write(received, length);
                continue;
            case LinkReceive::Timeout:
                file_->Flush();
                break;
            case LinkReceive::Interrupted:
                return;
            case LinkReceive::Error:
                std::this_thread::sleep_for(kTapErrorBackoff);
                break;
        }
        if (stopping) {
            return;
        }
    }
}

void CCaptureLinkProvider::Stop() {
    std::map<std::string, capture_tap> taps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        taps.swap(taps_);
    }
    stopping_.store(true, std::memory_order_release);
    uint64_t missed = 0;
    for (auto& [device, tap] : taps) {
        if (tap.thread.joinable()) {
            tap.thread.join();
        }
        missed += tap.handle->DroppedFrames();
    }
    if (missed > 0) {
        file_->Report("the capture " + file_->Path() + " missed " + std::to_string(missed) +
                      " arriving frames (its buffer was full)");
    }
    file_->Close();
}

bool CCaptureLinkProvider::ListCaptureDevices(std::vector<std::string>* names,
                                              std::string* error_text) {
    return inner_->ListCaptureDevices(names, error_text);
}

std::vector<local_adapter_node> CCaptureLinkProvider::ListAdapters() {
    return inner_->ListAdapters();
}

InterfaceKind CCaptureLinkProvider::ClassifyInterface(const std::string& name) {
    return inner_->ClassifyInterface(name);
}

}  // namespace plindar
