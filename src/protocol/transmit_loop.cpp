// One adapter's transmit loop: timers, batched receives, sends and status writes.
#include "protocol/transmit_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include "protocol/adapter_binding.h"
#include "protocol/capture_filter.h"
#include "protocol/receive_loop.h"  // IsProtocolFrame
#include "protocol/transmit_loops.h"
#include "records/diagnostic_log.h"
#include "records/thread_name.h"
#include "records/write_failures.h"

namespace plindar {

namespace {

using budget = retransmit_budget;

// Frames taken from the capture, one after the other without waiting, before they
// are answered.
constexpr size_t kReceiveBatch = 256;
// Frames sent with one call of the link.
constexpr size_t kSendBatch = 256;
// A loop with nothing to do keeps its capture this long before it closes it, so
// jobs started one after the other do not each open the adapter again.
constexpr std::chrono::milliseconds kIdleLinger{200};
// The loop thread never sleeps longer than this at once.
constexpr std::chrono::seconds kLongestWait{1};
// Acknowledgements of a whole batch can arrive at once.
constexpr int kSharedBufferBytes = kListenerBufferBytes;
constexpr uint16_t kTextSequence = 1;

constexpr size_t kSourceOffset = offsetof(transmit_frame_stu, source);

}  // namespace

CTransmitLoop::CTransmitLoop(CTransmitLoops* owner, const transmit_loop_context& context,
                             std::shared_ptr<CLinkProvider> link, std::string device)
    : owner_(owner),
      context_(context),
      link_(std::move(link)),
      device_(std::move(device)),
      clock_(link_ ? link_->Clock() : RealClock()) {}

CTransmitLoop::~CTransmitLoop() {
    Join();
}

bool CTransmitLoop::StartThread() {
    try {
        thread_ = std::thread(&CTransmitLoop::Run, this);
    } catch (const std::system_error& error) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "create transmit loop thread fail: %s", error.what());
        return false;
    }
    return true;
}

bool CTransmitLoop::Add(std::unique_ptr<transmit_unit_stu>* unit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (retired_ || stop_) {
            return false;
        }
        arrivals_.push_back(std::move(*unit));
        WakeLocked();
    }
    wake_.notify_all();
    return true;
}

void CTransmitLoop::WakeLocked() {
    if (waiting_on_ != nullptr) {
        waiting_on_->Wake();
    }
}

bool CTransmitLoop::RetireIfIdle() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!arrivals_.empty() || stop_) {
        return false;
    }
    retired_ = true;
    return true;
}

void CTransmitLoop::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        WakeLocked();
    }
    wake_.notify_all();
}

void CTransmitLoop::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CTransmitLoop::Run() {
    NameThisThread(kLoopThreadName);
    threads_.fetch_add(1, std::memory_order_relaxed);
    std::vector<std::unique_ptr<transmit_unit_stu>> arrivals;
    std::vector<inbox_frame> frames;
    CClock::time_point idle_since{};
    bool idle = false;
    frames.resize(kReceiveBatch);
    size_t received = 0;
    for (;;) {
        CClock::time_point deadline = clock_->Now() + kLongestWait;
        if (!timers_.Empty()) {
            deadline = std::min(deadline, timers_.Earliest());
        }
        if (idle) {
            deadline = std::min(deadline, idle_since + kIdleLinger);
        }
        // With the capture open the loop waits on it: a frame, a wake from Add or
        // RequestStop (the handle's Wake) or the deadline ends the wait. Without it,
        // on the condition alone.
        if (handle_) {
            // Jobs added before the capture opened found nothing to wake: only
            // those that come after this look do, so what is here already is not
            // left waiting for the deadline.
            bool pending = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pending = HasWorkLocked();
            }
            received = ReceiveBatch(pending ? clock_->Now() : deadline, &frames);
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!handle_) {
                clock_->WaitUntil(lock, wake_, deadline, [this] { return HasWorkLocked(); });
            }
            arrivals.swap(arrivals_);
            if (stop_) {
                break;
            }
        }
        Cycle(&arrivals, std::span(frames.data(), received));
        arrivals.clear();
        received = 0;
        if (!units_.empty()) {
            idle = false;
            continue;
        }
        const CClock::time_point now = clock_->Now();
        if (!idle) {
            idle = true;
            idle_since = now;
        } else if (now - idle_since >= kIdleLinger && owner_->Retire(this)) {
            break;
        }
    }
    StopUnits(&arrivals);
    CloseLink();
    threads_.fetch_sub(1, std::memory_order_relaxed);
}

void CTransmitLoop::Cycle(std::vector<std::unique_ptr<transmit_unit_stu>>* arrivals,
                          std::span<const inbox_frame> frames) {
    ++cycle_;
    for (std::unique_ptr<transmit_unit_stu>& unit : *arrivals) {
        Adopt(std::move(unit));
    }
    FlushTransitions();
    std::vector<transmit_unit_stu*> waiting;
    for (const inbox_frame& received : frames) {
        auto found = routes_.find(RoutedMacKey(received.bytes + kSourceOffset));
        if (found == routes_.end()) {
            unrouted_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // Handling the frame may take its unit out of the table: with more than one
        // job for the device, a copy of the list is walked.
        if (found->second.size() == 1) {
            OnFrame(found->second.front(), received);
            continue;
        }
        waiting = found->second;
        for (transmit_unit_stu* unit : waiting) {
            if (unit->routed && unit->phase == UnitPhase::Sending) {
                OnFrame(unit, received);
            }
        }
    }
    const CClock::time_point now = clock_->Now();
    while (timer_entry* due = timers_.PopDue(now)) {
        OnDeadline(static_cast<transmit_unit_stu*>(due));
    }
    FlushSends();
    FlushTransitions();
    FlushSends();
}

void CTransmitLoop::Adopt(std::unique_ptr<transmit_unit_stu> unit) {
    transmit_unit_stu* raw = unit.get();
    units_.emplace(raw, std::move(unit));
    raw->phase = UnitPhase::Between;
    BeginNextTransfer(raw);
}

void CTransmitLoop::BeginNextTransfer(transmit_unit_stu* unit) {
    if (unit->next_operation >= unit->operations.count) {
        EndJob(unit);
        return;
    }
    // The adapter is read as each transfer begins: a change of adapter takes the
    // job to the loop of the new one for its remaining transfers.
    std::shared_ptr<CLinkProvider> link = context_.adapter->GetLinkProvider();
    std::string device = context_.adapter->GetAdapterDeviceName();
    if (link && !Serves(link, device)) {
        auto found = units_.find(unit);
        std::unique_ptr<transmit_unit_stu> moving = std::move(found->second);
        units_.erase(found);
        if (owner_->Dispatch(link, device, &moving)) {
            return;
        }
        // No loop for it (the engine is stopping, or no thread could be made).
        units_.emplace(unit, std::move(moving));
        link = nullptr;
    }
    const device_operation_stu& operation =
        OperationOf(unit->operations.list[unit->next_operation]);
    unit->operation = &operation;
    WriteU16(unit->frame.type, operation.frame_type);
    WriteU16(unit->frame.code, operation.content_code);
    WriteU16(unit->frame.transfer_count, static_cast<uint16_t>(unit->operations.count));
    unit->progress->Reports().TransferBegan(operation.operation);
    unit->is_file = operation.content == CONTENT_FILE;
    unit->payload = JobContent(unit->job, operation.operation);
    unit->open_attempts = 0;
    if (!link) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "no transmit loop for adapter '%s' for %s",
                         device.c_str(), unit->mac_text.c_str());
        EndTransfer(unit, false);
        return;
    }
    if (!unit->is_file && unit->payload.size() >= kChunkDataSize) {
        EndTransfer(unit, false);  // jobs cannot carry such a text; never cut it
        return;
    }
    TryOpen(unit);
}

void CTransmitLoop::TryOpen(transmit_unit_stu* unit) {
    if (EnsureLink()) {
        StartContent(unit);
        return;
    }
    if (++unit->open_attempts >= budget::kOpenAttempts) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "open adapter '%s' for %s fail: %s", device_.c_str(),
                         unit->mac_text.c_str(), open_error_.c_str());
        EndTransfer(unit, false);
        return;
    }
    unit->phase = UnitPhase::Opening;
    timers_.Schedule(unit, clock_->Now() + budget::kOpenRetryDelay);
}

bool CTransmitLoop::EnsureLink() {
    if (handle_) {
        return true;
    }
    // Every job that waits for the adapter asks in the same cycle: one attempt
    // answers them all.
    if (failed_open_cycle_ == cycle_) {
        return false;
    }
    link_open_options options;
    options.buffer_bytes = kSharedBufferBytes;
    LinkOpenError error = LinkOpenError::None;
    std::unique_ptr<CLinkHandle> handle = link_->Open(device_, options, &error, &open_error_);
    if (!handle) {
        failed_open_cycle_ = cycle_;
        return false;
    }
    // Only protocol frames; which device sent one is the routing table's business.
    if (!handle->SetFilter(ProtocolFilter())) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "set shared filter on '%s' fail: %s", device_.c_str(),
                         handle->LastError().c_str());
    }
    handle_ = std::move(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_on_ = handle_.get();
    return true;
}

void CTransmitLoop::CloseLink() {
    if (!handle_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_on_ = nullptr;
    }
    handle_.reset();
}

size_t CTransmitLoop::ReceiveBatch(CClock::time_point deadline, std::vector<inbox_frame>* frames) {
    size_t taken = 0;
    const auto first_wait = std::chrono::duration_cast<std::chrono::microseconds>(
        std::max(CClock::duration::zero(), deadline - clock_->Now()));
    while (taken < frames->size()) {
        // Within a batch only what is there already is taken.
        const std::chrono::microseconds wait =
            taken == 0 ? first_wait : std::chrono::microseconds::zero();
        inbox_frame& slot = (*frames)[taken];
        size_t length = 0;
        const LinkReceive result = handle_->Receive(slot.bytes, sizeof(slot.bytes), &length, wait);
        if (result == LinkReceive::Frame) {
            // Hostile input: the filter is not trusted alone, short frames are skipped.
            if (IsProtocolFrame(slot.bytes, length)) {
                slot.length = length;
                ++taken;
            }
            continue;
        }
        if (result != LinkReceive::Timeout && taken == 0) {
            // A failing capture is asked again after a pause, unless there is other
            // work first; it cannot make the loop spin.
            std::unique_lock<std::mutex> lock(mutex_);
            clock_->WaitUntil(lock, wake_, std::min(deadline, clock_->Now() + budget::kErrorPause),
                              [this] { return HasWorkLocked(); });
        }
        break;
    }
    return taken;
}

void CTransmitLoop::StartContent(transmit_unit_stu* unit) {
    unit->phase = UnitPhase::Sending;
    if (!unit->is_file) {
        const std::string& text = unit->payload;
        std::memcpy(unit->frame.data, text.c_str(), text.size() + 1);
        WriteU16(unit->frame.position, POSITION_LAST);
        WriteU16(unit->frame.data_length, static_cast<uint16_t>(text.size()));
        WriteU16(unit->frame.sequence, kTextSequence);
        unit->piece = text.size();
        unit->progress->BeginTransfer(text.size());
        Route(unit);
        StartChunk(unit);
        return;
    }
    const std::string& path = unit->payload;
    unit->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (unit->fd < 0) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "open file '%s' for %s fail: %s", path.c_str(),
                         unit->mac_text.c_str(), std::strerror(errno));
        EndTransfer(unit, false);
        return;
    }
    // The length is measured once: a file that grows is sent up to this length, one
    // that shrinks fails instead of sending empty chunks for ever.
    const off_t measured = lseek(unit->fd, 0, SEEK_END);
    if (measured < 0) {
        EndTransfer(unit, false);
        return;
    }
    unit->length = static_cast<uint64_t>(measured);
    // Front ends refuse such a file before a run, but a device's own file is written
    // just before its job starts and may have grown past the limit in the rewrite:
    // past it the sequence numbers wrap and the device keeps only the end.
    if (unit->length > kMaxTransferBytes) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR,
                         "file '%s' for %s has %llu bytes, more than one transfer carries (%llu)",
                         path.c_str(), unit->mac_text.c_str(),
                         static_cast<unsigned long long>(unit->length),
                         static_cast<unsigned long long>(kMaxTransferBytes));
        EndTransfer(unit, false);
        return;
    }
    unit->progress->BeginTransfer(unit->length);
    unit->position = 0;
    unit->chunk_count = 0;
    unit->digest.Begin(files_.Begin(path, unit->fd, unit->length));
    unit->shares_file = true;
    Route(unit);
    NextChunk(unit);
}

void CTransmitLoop::NextChunk(transmit_unit_stu* unit) {
    if (unit->queued_for_send) {
        FlushSends();  // the frame is still to go out as it is
    }
    const size_t piece =
        static_cast<size_t>(std::min<uint64_t>(kChunkDataSize, unit->length - unit->position));
    ssize_t read = 0;
    size_t got = 0;
    while (got < piece) {
        read = pread(unit->fd, unit->frame.data + got, piece - got,
                     static_cast<off_t>(unit->position + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        got += static_cast<size_t>(read);
    }
    if (got != piece) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "file '%s' shrank while it was sent to %s",
                         unit->payload.c_str(), unit->mac_text.c_str());
        EndTransfer(unit, false);
        return;
    }
    unit->digest.Add(unit->frame.data, piece);
    WriteU16(unit->frame.position,
             PositionForChunk(unit->position, unit->position + piece, unit->length));
    WriteU16(unit->frame.data_length, static_cast<uint16_t>(piece));
    unit->position += piece;
    unit->piece = piece;
    unit->sequence = SequenceForChunk(++unit->chunk_count);
    WriteU16(unit->frame.sequence, unit->sequence);
    StartChunk(unit);
}

void CTransmitLoop::StartChunk(transmit_unit_stu* unit) {
    unit->budget.Begin(clock_->Now());
    unit->first_send = true;
    unit->copies_sent = 0;
    unit->send_failures = 0;
    QueueSend(unit);
    timers_.Schedule(unit, unit->budget.NextDeadline());
}

void CTransmitLoop::QueueSend(transmit_unit_stu* unit) {
    // Two reasons to send before the batch goes still make one copy.
    if (unit->queued_for_send) {
        return;
    }
    if (!unit->first_send) {
        context_.counters->retransmissions.fetch_add(1, std::memory_order_relaxed);
        unit->progress->Retransmitted();
    }
    unit->first_send = false;
    unit->queued_for_send = true;
    sends_.push_back({reinterpret_cast<const uint8_t*>(&unit->frame), kFrameSize});
    senders_.push_back(unit);
    if (sends_.size() >= kSendBatch) {
        FlushSends();
    }
}

void CTransmitLoop::FlushSends() {
    if (sends_.empty()) {
        return;
    }
    const size_t sent = handle_ ? handle_->SendBatch(sends_.data(), sends_.size()) : 0;
    for (size_t i = 0; i < senders_.size(); ++i) {
        transmit_unit_stu* unit = senders_[i];
        unit->queued_for_send = false;
        if (i < sent) {
            ++unit->copies_sent;
        } else {
            ++unit->send_failures;
        }
    }
    context_.counters->frames_sent.fetch_add(sent, std::memory_order_relaxed);
    if (sent < sends_.size()) {
        context_.counters->send_errors.fetch_add(sends_.size() - sent, std::memory_order_relaxed);
    }
    sends_.clear();
    senders_.clear();
}

void CTransmitLoop::OnFrame(transmit_unit_stu* unit, const inbox_frame& received) {
    // A frame that came before this chunk's copy went out is looked at after it,
    // as a device could only have answered the copy.
    if (unit->queued_for_send) {
        FlushSends();
    }
    const transmit_frame_stu answer = ParseFrame(received.bytes, received.length);
    // Only the addressed device can acknowledge: the routing is by the same MAC,
    // but a check of its own keeps that true whatever the table holds.
    const bool acknowledges =
        FrameSource(answer) == unit->device &&
        (unit->is_file ? IsFileAck(answer, unit->operation->frame_type, unit->sequence)
                       : IsTextAck(answer));
    if (!acknowledges) {
        context_.counters->foreign_frames.fetch_add(1, std::memory_order_relaxed);
        const ChunkVerdict verdict = unit->budget.ForeignFrame();
        if (verdict == ChunkVerdict::Fail) {
            ReportChunkFailure(*unit);
            EndTransfer(unit, false);
        } else if (verdict == ChunkVerdict::Resend) {
            QueueSend(unit);
        }
        return;
    }
    context_.counters->chunks_acknowledged.fetch_add(1, std::memory_order_relaxed);
    unit->progress->ChunkAcknowledged(unit->piece);
    if (!unit->is_file) {
        EndTransfer(unit, true);
        return;
    }
    WriteU16(unit->frame.position, POSITION_MIDDLE);
    if (unit->position < unit->length) {
        NextChunk(unit);
        return;
    }
    unit->progress->AddSentFile(
        {std::filesystem::path(unit->payload).filename().string(), unit->digest.Finish()});
    EndTransfer(unit, true);
}

void CTransmitLoop::OnDeadline(transmit_unit_stu* unit) {
    if (unit->phase == UnitPhase::Opening) {
        TryOpen(unit);
        return;
    }
    if (unit->phase != UnitPhase::Sending) {
        return;
    }
    switch (unit->budget.Silence(clock_->Now())) {
        case ChunkVerdict::Fail:
            ReportChunkFailure(*unit);
            EndTransfer(unit, false);
            return;
        case ChunkVerdict::Resend:
            QueueSend(unit);
            break;
        case ChunkVerdict::Wait:
            break;
    }
    timers_.Schedule(unit, unit->budget.NextDeadline());
}

void CTransmitLoop::ReportChunkFailure(const transmit_unit_stu& unit) const {
    WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR,
                     "no acknowledgement from %s for sequence %u: %u copies sent, %u send "
                     "failures, %llu other frames",
                     unit.mac_text.c_str(), static_cast<unsigned>(ReadU16(unit.frame.sequence)),
                     unit.copies_sent, unit.send_failures,
                     static_cast<unsigned long long>(unit.budget.ForeignFrames()));
}

void CTransmitLoop::Route(transmit_unit_stu* unit) {
    routes_[unit->key].push_back(unit);
    unit->routed = true;
}

void CTransmitLoop::Unroute(transmit_unit_stu* unit) {
    if (!unit->routed) {
        return;
    }
    unit->routed = false;
    auto found = routes_.find(unit->key);
    if (found == routes_.end()) {
        return;
    }
    std::vector<transmit_unit_stu*>& waiting = found->second;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), unit), waiting.end());
    if (waiting.empty()) {
        routes_.erase(found);
    }
}

void CTransmitLoop::EndTransfer(transmit_unit_stu* unit, bool acknowledged) {
    timers_.Cancel(unit);
    Unroute(unit);
    if (unit->queued_for_send) {
        FlushSends();  // the frame buffer is about to carry the next transfer
    }
    CloseFile(unit);
    unit->phase = UnitPhase::Between;
    unit->progress->EndTransfer(acknowledged);
    (acknowledged ? context_.counters->transfers_succeeded : context_.counters->transfers_failed)
        .fetch_add(1, std::memory_order_relaxed);
    statuses_.push_back({unit->operation->operation, unit->mac_text,
                         acknowledged ? STATUS_TRANSMIT_FINISH : STATUS_TRANSMIT_FAIL, false});
    ended_.push_back({unit->progress, unit->operation, unit->mac_text, acknowledged});
    ++unit->next_operation;
    between_.push_back(unit);
}

void CTransmitLoop::CloseFile(transmit_unit_stu* unit) {
    if (unit->fd >= 0) {
        close(unit->fd);
        unit->fd = -1;
    }
    if (unit->shares_file) {
        files_.End(unit->payload);
        unit->shares_file = false;
    }
}

void CTransmitLoop::FlushTransitions() {
    while (!statuses_.empty() || !between_.empty()) {
        if (!statuses_.empty() && context_.store != nullptr) {
            context_.store->SetTransmitStatuses(&statuses_);
            for (const transmit_status_stu& status : statuses_) {
                if (!status.written && context_.write_failures != nullptr) {
                    const std::string cause = context_.store->LastCause();
                    WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "transfer status of %s not stored in %s: %s",
                                     status.mac.c_str(), context_.store->GetDatabasePath().c_str(),
                                     cause.c_str());
                    context_.write_failures->Add(context_.store->GetDatabasePath(), cause);
                }
            }
        }
        statuses_.clear();
        // Each report held during a transfer is settled after its status is written.
        for (const ended_transfer& ended : ended_) {
            SettleHeldReport(ended.progress.get(), context_.reports, *ended.operation,
                             ended.mac_text, ended.acknowledged);
        }
        ended_.clear();
        std::vector<transmit_unit_stu*> moving;
        moving.swap(between_);
        for (transmit_unit_stu* unit : moving) {
            BeginNextTransfer(unit);
        }
    }
}

void CTransmitLoop::EndJob(transmit_unit_stu* unit) {
    timers_.Cancel(unit);
    Unroute(unit);
    unit->progress->MarkEnded(false);
    units_.erase(unit);
    if (context_.job_ended) {
        context_.job_ended();
    }
}

void CTransmitLoop::StopUnits(std::vector<std::unique_ptr<transmit_unit_stu>>* arrivals) {
    // Nothing is sent or written any more: a stopped job leaves its statuses as
    // they are, and whatever its device said of a transfer in flight is not taken.
    sends_.clear();
    senders_.clear();
    for (auto& [raw, unit] : units_) {
        if (unit->phase != UnitPhase::Between && unit->operation != nullptr) {
            SettleHeldReport(unit->progress.get(), context_.reports, *unit->operation,
                             unit->mac_text, false);
        }
        CloseFile(unit.get());
        unit->progress->MarkEnded(true);
        if (context_.job_ended) {
            context_.job_ended();
        }
    }
    units_.clear();
    routes_.clear();
    timers_ = CDeadlineHeap();
    for (std::unique_ptr<transmit_unit_stu>& unit : *arrivals) {
        unit->progress->MarkEnded(true);
        if (context_.job_ended) {
            context_.job_ended();
        }
    }
    arrivals->clear();
}

}  // namespace plindar
