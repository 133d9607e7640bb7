// In-process simulated segment and its endpoints.
#include "sim/sim_segment.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace plindar {

namespace {

// What one queued frame costs of an endpoint's buffer: a kernel ring slot holds a
// frame plus its header rounded up, about 2 KiB for frames of this protocol.
constexpr size_t kQueuedFrameCost = 2048;

// The eventfd is nonblocking, so the loop ends when read fails with nothing left; a successful
// read resets the counter, leaving the fd unreadable until the next signal.
void DrainWakeFd(int fd) {
    uint64_t value = 0;
    while (read(fd, &value, sizeof(value)) > 0) {
    }
}

// Makes the endpoint's wait return: a frame arrived, a wake or an interrupt.
void SignalWakeFd(int fd) {
    const uint64_t one = 1;
    // The result of the write is ignored; only the wake matters here.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof(one));
}

}  // namespace

std::shared_ptr<CSimSegment> CSimSegment::Create(std::shared_ptr<const CClock> clock) {
    // The segment is handed out only inside a shared_ptr, which OpenEndpoint's shared_from_this
    // needs.
    return std::shared_ptr<CSimSegment>(new CSimSegment(clock ? std::move(clock) : RealClock()));
}

std::unique_ptr<CSimEndpoint> CSimSegment::OpenEndpoint(int station, size_t buffer_bytes) {
    // Each endpoint holds a shared_ptr to the segment, so the segment lives at least as long as
    // every endpoint opened on it.
    auto endpoint = std::make_unique<CSimEndpoint>(shared_from_this(), station, buffer_bytes);
    Attach(endpoint.get());
    return endpoint;
}

void CSimSegment::Attach(CSimEndpoint* endpoint) {
    std::lock_guard<std::mutex> lock(endpoints_mutex_);
    endpoints_.push_back(endpoint);
}

size_t CSimSegment::EndpointCount() {
    std::lock_guard<std::mutex> lock(endpoints_mutex_);
    return endpoints_.size();
}

void CSimSegment::Detach(CSimEndpoint* endpoint) {
    std::lock_guard<std::mutex> lock(endpoints_mutex_);
    endpoints_.erase(std::remove(endpoints_.begin(), endpoints_.end(), endpoint), endpoints_.end());
}

void CSimSegment::Transmit(const CSimEndpoint* sender, const uint8_t* frame, size_t length) {
    // Counted before delivery, so a frame that every other endpoint filters out or drops still
    // counts as transmitted.
    transmitted_.fetch_add(1);
    // Delivery happens under the endpoints lock so that no endpoint can be
    // destroyed while a frame is being handed to it.
    std::lock_guard<std::mutex> lock(endpoints_mutex_);
    for (CSimEndpoint* endpoint : endpoints_) {
        // A frame reaches every other endpoint except those with the sender's station number.
        if (endpoint != sender && endpoint->Station() != sender->Station()) {
            endpoint->Deliver(frame, length);
        }
    }
}

bool CSimSegment::CompileFilter(const std::string& expression, bpf_program* program,
                                std::string* error) {
    // compile_mutex_ lets only one thread at a time run pcap_compile on this segment.
    std::lock_guard<std::mutex> lock(compile_mutex_);
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, kLinkSnapshotLength);
    if (dead == nullptr) {
        *error = "pcap_open_dead failed";
        return false;
    }
    // Compiled against a dead Ethernet handle, with optimisation on and an unknown netmask, so no
    // real interface is needed.
    bool ok = pcap_compile(dead, program, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) == 0;
    if (!ok) {
        *error = pcap_geterr(dead);
    }
    pcap_close(dead);
    return ok;
}

CSimEndpoint::CSimEndpoint(std::shared_ptr<CSimSegment> segment, int station, size_t buffer_bytes)
    : segment_(std::move(segment)),
      station_(station),
      buffer_bytes_(buffer_bytes),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CSimEndpoint::~CSimEndpoint() {
    // Detached first: Transmit delivers under the endpoints lock, so once Detach returns no thread
    // can still be inside Deliver on this endpoint.
    segment_->Detach(this);
    std::lock_guard<std::mutex> lock(mutex_);
    if (has_filter_) {
        pcap_freecode(&filter_);
    }
    if (wake_fd_ >= 0) {
        close(wake_fd_);
    }
}

bool CSimEndpoint::SetFilter(const std::string& expression) {
    bpf_program program{};
    std::string error;
    // Compiled outside mutex_, so a slow compile never holds up Deliver; a failed compile keeps
    // the old filter, and the old program is freed only once the new one is ready.
    if (!segment_->CompileFilter(expression, &program, &error)) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_error_ = error;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (has_filter_) {
        pcap_freecode(&filter_);
    }
    filter_ = program;
    has_filter_ = true;
    return true;
}

bool CSimEndpoint::Send(const uint8_t* frame, size_t length) {
    if (frame == nullptr || length == 0 || length > kMaxEthernetFrame) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_error_ = "frame length out of range";
        return false;
    }
    // Delivery is synchronous: by the time Send returns, every receiving endpoint has either
    // queued the frame or dropped it.
    segment_->Transmit(this, frame, length);
    return true;
}

void CSimEndpoint::Deliver(const uint8_t* frame, size_t length) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (has_filter_) {
            pcap_pkthdr header{};
            header.caplen = static_cast<bpf_u_int32>(length);
            header.len = static_cast<bpf_u_int32>(length);
            if (pcap_offline_filter(&filter_, &header, frame) == 0) {
                return;
            }
        }
        // Every frame costs kQueuedFrameCost whatever its length, so an 8 MiB buffer holds 4096
        // frames; once it is full, new frames are counted in dropped_ and the queued ones stay.
        if (queued_bytes_ + kQueuedFrameCost > buffer_bytes_) {
            dropped_.fetch_add(1);
            return;
        }
        queue_.emplace_back(frame, frame + length);
        queued_bytes_ += kQueuedFrameCost;
    }
    // Signalled after mutex_ is released, so the woken receiver does not then block on the lock.
    SignalWakeFd(wake_fd_);
}

LinkReceive CSimEndpoint::Receive(uint8_t* buffer, size_t capacity, size_t* length,
                                  std::chrono::microseconds timeout) {
    const CClock& clock = segment_->Clock();
    // The deadline is fixed once, so wakes that find nothing to take do not extend the total wait.
    const CClock::time_point deadline = clock.Now() + timeout;
    for (;;) {
        if (interrupted_.load()) {
            return LinkReceive::Interrupted;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!queue_.empty()) {
                const std::vector<uint8_t>& frame = queue_.front();
                // A frame longer than the buffer is cut to capacity and the rest of it is lost.
                size_t copied = std::min(frame.size(), capacity);
                std::copy_n(frame.begin(), copied, buffer);
                *length = copied;
                queue_.pop_front();
                queued_bytes_ -= kQueuedFrameCost;
                return LinkReceive::Frame;
            }
        }
        // A Wake makes one Receive return Timeout even when time remains; the exchange clears the
        // nudge, so only one call sees it.
        if (nudged_.exchange(false) || clock.Now() >= deadline) {
            return LinkReceive::Timeout;
        }
        const CClock::Wait woken = clock.WaitReadable(wake_fd_, deadline);
        if (woken == CClock::Wait::kFailed) {
            std::lock_guard<std::mutex> lock(mutex_);
            last_error_ = "ppoll failed";
            return LinkReceive::Error;
        }
        if (woken == CClock::Wait::kReady) {
            // Draining resets the counter, so the next WaitReadable sleeps until a new signal
            // instead of returning at once.
            DrainWakeFd(wake_fd_);
        }
    }
}

void CSimEndpoint::Interrupt() {
    // The flag stays set, so every later Receive returns Interrupted before it looks at the queue.
    interrupted_.store(true);
    SignalWakeFd(wake_fd_);
}

void CSimEndpoint::Wake() {
    nudged_.store(true);
    SignalWakeFd(wake_fd_);
}

std::string CSimEndpoint::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_error_;
}

}  // namespace plindar
