// The transmit workers' shared receive path and their routed handles.
#include "protocol/ack_router.h"

#include <algorithm>
#include <cstddef>
#include <system_error>

#include "protocol/capture_filter.h"
#include "protocol/frame_format.h"
#include "protocol/receive_loop.h"
#include "records/diagnostic_log.h"

namespace plindar {

namespace {

// The thread sleeps on the handle; StopPath interrupts it at once, so this only
// bounds one wait.
constexpr std::chrono::milliseconds kRouterWait{1000};
// Pause after a failed receive, so a broken handle cannot make the thread spin.
constexpr std::chrono::milliseconds kRouterErrorBackoff{10};
// A worker never waits longer than this at once (keeps deadline sums in range).
constexpr std::chrono::hours kLongestRoutedWait{24};
// Acknowledgements of a whole batch can arrive at once.
constexpr int kSharedBufferBytes = kListenerBufferBytes;

// Routing reads the source MAC straight from the received bytes at this offset, so it relies on
// the struct's layout matching the frame's byte order.
constexpr size_t kSourceOffset = offsetof(transmit_frame_stu, source);

// Packs the MAC bytes into one integer, first byte highest. For a six-byte MAC, 00:11:22:33:44:55
// becomes 0x001122334455, so equal MACs give equal keys.
uint64_t MacKey(const uint8_t* mac) {
    uint64_t key = 0;
    for (size_t i = 0; i < kMacLength; ++i) {
        key = (key << 8) | mac[i];
    }
    return key;
}

}  // namespace

// The paths are moved out under `mutex_` and stopped after it is released, so the joins in
// StopPath never run while `mutex_` is held.
CAckRouter::~CAckRouter() {
    // Workers are joined before their router goes, so normally nothing is left.
    std::map<std::string, std::shared_ptr<adapter_path>> paths;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paths.swap(paths_);
    }
    for (auto& [device, path] : paths) {
        StopPath(path.get());
    }
}

// There is one shared path per device name, opened by the first caller and counted by `users`.
// Each returned handle receives the frames whose source MAC equals `source`. With `own_sender`, it
// sends through that handle instead of the shared one.
std::unique_ptr<CRoutedLinkHandle> CAckRouter::Open(const std::shared_ptr<CLinkProvider>& link,
                                                    const std::string& device,
                                                    const mac_address& source,
                                                    std::string* error_text,
                                                    std::unique_ptr<CLinkHandle> own_sender) {
    // Without a link nothing is opened or counted; the error text is only written when the caller
    // gave somewhere to put it.
    if (!link) {
        if (error_text) {
            *error_text = "no link";
        }
        return nullptr;
    }
    const uint64_t key = MacKey(source.data());
    std::shared_ptr<adapter_path> path;
    {
        // Held while the first user opens the adapter: the workers of a batch that
        // start together wait for that one handle instead of opening their own.
        std::lock_guard<std::mutex> lock(mutex_);
        // A later Open on the same device reuses the existing capture handle and receive thread.
        auto found = paths_.find(device);
        if (found != paths_.end()) {
            path = found->second;
        } else {
            auto made = std::make_shared<adapter_path>();
            made->device = device;
            made->clock = link->Clock();
            link_open_options options;
            options.buffer_bytes = kSharedBufferBytes;
            LinkOpenError error = LinkOpenError::None;
            made->handle = link->Open(device, options, &error, error_text);
            // A failed open leaves `paths_` untouched, so the next Open on this device tries
            // again; `error_text` was filled by the link.
            if (!made->handle) {
                return nullptr;
            }
            // Only protocol frames; which device sent one is the table's business.
            if (!made->handle->SetFilter(ProtocolFilter())) {
                WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "set shared filter on '%s' fail: %s",
                                 device.c_str(), made->handle->LastError().c_str());
            }
            // The thread is handed the raw pointer. That pointer stays valid because the path is
            // held by `paths_` and by every handle until StopPath has joined the thread.
            try {
                made->thread = std::thread(&CAckRouter::RouteFrames, this, made.get());
            } catch (const std::system_error& failure) {
                if (error_text) {
                    *error_text = std::string("create the receive thread: ") + failure.what();
                }
                // On failure `made` is dropped with its capture handle, and nothing is left
                // registered.
                return nullptr;
            }
            paths_.emplace(device, made);
            path = made;
        }
        // This count is paired with the decrement in Unregister; the last user to leave stops the
        // path.
        ++path->users;
    }
    // The route is added only after `mutex_` is released. Frames from this MAC that arrive before
    // that point are counted as unrouted.
    std::unique_ptr<CRoutedLinkHandle> handle(
        new CRoutedLinkHandle(this, path, key, std::move(own_sender)));
    std::lock_guard<std::mutex> lock(path->routes_mutex);
    path->routes[key].push_back(handle.get());
    return handle;
}

// The handle is removed from the routes before the user count drops, so the thread cannot deliver
// to a handle that is being destroyed.
void CAckRouter::Unregister(const std::shared_ptr<adapter_path>& path, uint64_t key,
                            CRoutedLinkHandle* handle) {
    {
        // Once this returns the thread cannot be handing a frame to `handle`.
        std::lock_guard<std::mutex> lock(path->routes_mutex);
        auto found = path->routes.find(key);
        if (found != path->routes.end()) {
            std::vector<CRoutedLinkHandle*>& waiting = found->second;
            waiting.erase(std::remove(waiting.begin(), waiting.end(), handle), waiting.end());
            if (waiting.empty()) {
                path->routes.erase(found);
            }
        }
    }
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = --path->users == 0;
        if (last) {
            // The entry is erased by device name, so a later Open for the same device builds a
            // fresh path.
            paths_.erase(path->device);
        }
    }
    if (last) {
        StopPath(path.get());
    }
}

// `stop` is set under `stop_mutex`, the same mutex the rest callback waits with, so a pause in
// progress sees it when notified. Interrupt breaks a blocking receive, and the join waits for the
// thread to end.
void CAckRouter::StopPath(adapter_path* path) {
    {
        std::lock_guard<std::mutex> lock(path->stop_mutex);
        path->stop = true;
    }
    path->stop_signal.notify_all();
    path->handle->Interrupt();
    if (path->thread.joinable()) {
        path->thread.join();
    }
}

// Runs the shared receive loop on the path's handle. The rest callback sleeps for the requested
// pause unless stop is set, and returns whether it was.
void CAckRouter::RouteFrames(adapter_path* path) {
    receive_loop_options options;
    options.wait = kRouterWait;
    options.error_pause = kRouterErrorBackoff;
    receive_loop_calls calls;
    calls.rest = [path](std::chrono::microseconds pause) {
        std::unique_lock<std::mutex> lock(path->stop_mutex);
        return path->stop_signal.wait_for(lock, pause, [path] { return path->stop; });
    };
    calls.frame = [this, path](const uint8_t* received, size_t length) {
        // Hostile input: the filter is not trusted alone, short frames are skipped.
        if (!IsProtocolFrame(received, length)) {
            return;
        }
        std::lock_guard<std::mutex> lock(path->routes_mutex);
        auto found = path->routes.find(MacKey(received + kSourceOffset));
        if (found == path->routes.end()) {
            // This is a statistic only, so relaxed ordering is enough.
            unrouted_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Several handles registered under the same MAC each get their own copy of the frame.
        for (CRoutedLinkHandle* waiting : found->second) {
            waiting->Deliver(received, length);
        }
    };
    RunReceiveLoop(path->handle.get(), options, calls);
}

CRoutedLinkHandle::CRoutedLinkHandle(CAckRouter* router,
                                     std::shared_ptr<CAckRouter::adapter_path> path, uint64_t key,
                                     std::unique_ptr<CLinkHandle> own_sender)
    : router_(router), path_(std::move(path)), key_(key), own_sender_(std::move(own_sender)) {}

// Unregistering may be the last use of the path, in which case this destructor also stops and
// joins its receive thread.
CRoutedLinkHandle::~CRoutedLinkHandle() {
    router_->Unregister(path_, key_, this);
}

// Always fails: frames reach this handle only through the router's routing by source MAC.
bool CRoutedLinkHandle::SetFilter(const std::string& expression) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_error_ = "filter \"" + expression + "\": a routed handle is filtered by its source MAC";
    return false;
}

// Without an own sender, every handle on the path sends through one shared handle; `send_mutex`
// serialises those sends. `last_error_` is only updated on failure.
bool CRoutedLinkHandle::Send(const uint8_t* frame, size_t length) {
    std::string error;
    if (own_sender_) {
        if (own_sender_->Send(frame, length)) {
            return true;
        }
        error = own_sender_->LastError();
    } else {
        std::lock_guard<std::mutex> lock(path_->send_mutex);
        if (path_->handle->Send(frame, length)) {
            return true;
        }
        error = path_->handle->LastError();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    last_error_ = error;
    return false;
}

// The queue is bounded at kRoutedQueueFrames. A frame arriving at a full queue is counted in
// `dropped_` and lost, and stored copies are cut to kMaxEthernetFrame bytes.
void CRoutedLinkHandle::Deliver(const uint8_t* frame, size_t length) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= kRoutedQueueFrames) {
            ++dropped_;
            return;
        }
        queue_.emplace_back(frame, frame + std::min(length, kMaxEthernetFrame));
    }
    arrived_.notify_one();
}

LinkReceive CRoutedLinkHandle::Receive(uint8_t* buffer, size_t capacity, size_t* length,
                                       std::chrono::microseconds timeout) {
    if (length) {
        *length = 0;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return interrupted_ || nudged_ || !queue_.empty(); };
    // Capping the wait at 24 hours keeps Now() plus span from overflowing. For example, a timeout
    // of microseconds::max() would otherwise wrap.
    const auto span = std::min<std::chrono::microseconds>(timeout, kLongestRoutedWait);
    const CClock& clock = *path_->clock;
    // A zero or negative timeout only polls: it returns at once, with a frame if one is queued.
    if (span.count() <= 0 ? !ready()
                          : !clock.WaitUntil(lock, arrived_, clock.Now() + span, ready)) {
        return LinkReceive::Timeout;
    }
    // Interruption takes precedence over queued frames and is never cleared, so every later
    // Receive returns Interrupted at once.
    if (interrupted_) {
        return LinkReceive::Interrupted;
    }
    // A Wake with nothing queued ends one wait early as a Timeout and clears the nudge.
    if (queue_.empty()) {
        nudged_ = false;
        return LinkReceive::Timeout;
    }
    const std::vector<uint8_t>& frame = queue_.front();
    // A frame longer than `capacity` is truncated, and the rest is lost because the frame is
    // popped anyway.
    const size_t copied = std::min(frame.size(), capacity);
    std::copy_n(frame.begin(), copied, buffer);
    if (length) {
        *length = copied;
    }
    queue_.pop_front();
    return LinkReceive::Frame;
}

// The interruption is permanent and also reaches the own sender, if there is one.
void CRoutedLinkHandle::Interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    arrived_.notify_all();
    if (own_sender_) {
        own_sender_->Interrupt();
    }
}

// Unlike Interrupt, this wakes the waiter only once, through `nudged_`.
void CRoutedLinkHandle::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nudged_ = true;
    }
    arrived_.notify_all();
}

std::string CRoutedLinkHandle::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_error_;
}

uint64_t CRoutedLinkHandle::Dropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace plindar
