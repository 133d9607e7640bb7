// Transmit engine: chunking, acknowledgements, retransmission and statuses.
#include "protocol/transmit_engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "protocol/ack_router.h"
#include "protocol/adapter_binding.h"
#include "protocol/capture_filter.h"
#include "protocol/report_recorder.h"
#include "records/device_result.h"
#include "records/diagnostic_log.h"
#include "records/sha256.h"
#include "records/sql_management.h"
#include "records/write_failures.h"

namespace plindar {

namespace {

constexpr uint16_t kTextSequence = 1;

// The link handle of one transfer, registered with the worker's control so a
// stop request can wake it, and released on every path out.
class CTransferHandle {
public:
    CTransferHandle(const transmit_context& context, const mac_address& device_mac,
                    const std::string& mac_text)
        : context_(context) {
        // Workers read the adapter each time they open it: a change of adapter
        // affects only transfers opened afterwards.
        std::shared_ptr<CLinkProvider> link = context.adapter->GetLinkProvider();
        std::string device = context.adapter->GetAdapterDeviceName();
        if (link) {
            clock_ = link->Clock();
        }
        for (int attempt = 0; attempt < retransmit_budget::kOpenAttempts && link; ++attempt) {
            if (attempt > 0 && !context.control->SleepFor(retransmit_budget::kOpenRetryDelay)) {
                stopped_ = true;
                return;
            }
            handle_ = Open(link, device, device_mac);
            if (handle_) {
                break;
            }
        }
        if (!handle_) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "open adapter '%s' for %s fail: %s", device.c_str(),
                             mac_text.c_str(), last_error_.c_str());
            return;
        }
        if (!context.control->Attach(handle_.get())) {
            stopped_ = true;
            handle_.reset();
        }
    }

    ~CTransferHandle() {
        if (handle_) {
            context_.control->Detach();
        }
    }

    CLinkHandle* Get() const { return handle_.get(); }
    // The clock the handle's timeouts run on, on which the silence is counted.
    const CClock& Clock() const { return *clock_; }
    bool Stopped() const { return stopped_; }

private:
    std::unique_ptr<CLinkHandle> Open(const std::shared_ptr<CLinkProvider>& link,
                                      const std::string& device, const mac_address& device_mac) {
        if (context_.router != nullptr) {
            std::unique_ptr<CLinkHandle> sender;
            if (context_.own_sender) {
                LinkOpenError error = LinkOpenError::None;
                sender = link->Open(device, link_open_options{}, &error, &last_error_);
                // It only sends: a filter nothing passes keeps its buffer empty.
                if (!sender || !sender->SetFilter(NoFrameFilter())) {
                    return nullptr;
                }
            }
            // Registered for the device's frames before the first chunk goes out.
            return context_.router->Open(link, device, device_mac, &last_error_, std::move(sender));
        }
        LinkOpenError error = LinkOpenError::None;
        std::unique_ptr<CLinkHandle> own =
            link->Open(device, link_open_options{}, &error, &last_error_);
        if (!own) {
            return nullptr;
        }
        // Only protocol frames from this one device.
        std::string filter = DeviceSourceFilter(device_mac);
        if (!own->SetFilter(filter)) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "set filter '%s' fail: %s", filter.c_str(),
                             own->LastError().c_str());
        }
        return own;
    }

    const transmit_context& context_;
    std::shared_ptr<const CClock> clock_ = RealClock();
    std::unique_ptr<CLinkHandle> handle_;
    bool stopped_ = false;
    std::string last_error_;
};

using ack_test = std::function<bool(const transmit_frame_stu&)>;

// One chunk in flight: sent, resent while the device stays silent, until `is_ack`
// accepts a frame or the budget is spent. Empty polls are counted by the time
// slept, foreign frames one by one.
class CChunkDelivery {
public:
    CChunkDelivery(const transmit_context& context, const CTransferHandle& handle,
                   const transmit_frame_stu& frame, const ack_test& is_ack)
        : context_(context),
          clock_(handle.Clock()),
          handle_(handle.Get()),
          frame_(frame),
          is_ack_(is_ack),
          device_(FrameDestination(frame)) {}

    TransferResult Run() {
        for (;;) {
            SendIfDue();
            size_t length = 0;
            const CClock::time_point started = clock_.Now();
            LinkReceive result =
                handle_->Receive(received_, sizeof(received_), &length, UntilNextMark());
            if (result == LinkReceive::Interrupted ||
                (result == LinkReceive::Error && !PauseAfterError())) {
                return TransferResult::Stopped;
            }
            if (!CountSilence(clock_.Now() - started)) {
                break;
            }
            if (result != LinkReceive::Frame) {
                continue;
            }
            if (Acknowledges(ParseFrame(received_, length))) {
                context_.counters->chunks_acknowledged.fetch_add(1, std::memory_order_relaxed);
                return TransferResult::Success;
            }
            if (!CountForeignFrame()) {
                break;
            }
        }
        ReportFailure();
        return TransferResult::Failure;
    }

private:
    using budget = retransmit_budget;

    void SendIfDue() {
        if (!send_due_) {
            return;
        }
        if (handle_->Send(reinterpret_cast<const uint8_t*>(&frame_), kFrameSize)) {
            context_.counters->frames_sent.fetch_add(1, std::memory_order_relaxed);
            ++copies_sent_;
        } else {
            context_.counters->send_errors.fetch_add(1, std::memory_order_relaxed);
            ++send_failures_;
        }
        if (!first_send_) {
            context_.counters->retransmissions.fetch_add(1, std::memory_order_relaxed);
            if (context_.progress != nullptr) {
                context_.progress->Retransmitted();
            }
        }
        first_send_ = false;
        send_due_ = false;
    }

    // How long until the empty-poll counter reaches its next multiple of 20000,
    // where a retransmission (or the failure) is due.
    std::chrono::microseconds UntilNextMark() const {
        const uint64_t next_mark =
            (empty_polls_ / budget::kPollsPerRetransmission + 1) * budget::kPollsPerRetransmission;
        return budget::kPollInterval * static_cast<int64_t>(next_mark) - empty_time_;
    }

    // A failing handle is asked again after a pause; false when told to stop.
    bool PauseAfterError() {
        ++receive_errors_;
        return context_.control->SleepFor(budget::kErrorPause);
    }

    // Adds the time slept to the empty polls; false when the budget is spent.
    bool CountSilence(CClock::duration slept) {
        empty_time_ += std::chrono::duration_cast<std::chrono::microseconds>(slept);
        const uint64_t polls_now = static_cast<uint64_t>(empty_time_ / budget::kPollInterval);
        if (polls_now >= budget::kPollsBeforeFailure) {
            return false;
        }
        if (polls_now / budget::kPollsPerRetransmission !=
            empty_polls_ / budget::kPollsPerRetransmission) {
            send_due_ = true;
        }
        empty_polls_ = polls_now;
        return true;
    }

    // Only the addressed device can acknowledge. The link is not trusted alone: a
    // handle may hand over frames queued before its filter was set, and another
    // device's acknowledgement of the same chunk number must not count.
    bool Acknowledges(const transmit_frame_stu& answer) const {
        return FrameSource(answer) == device_ && is_ack_(answer);
    }

    // False when the foreign frames have spent the budget.
    bool CountForeignFrame() {
        context_.counters->foreign_frames.fetch_add(1, std::memory_order_relaxed);
        ++foreign_frames_;
        if (foreign_frames_ >= budget::kPollsBeforeFailure) {
            return false;
        }
        if (foreign_frames_ % budget::kPollsPerRetransmission == 0) {
            send_due_ = true;
        }
        return true;
    }

    void ReportFailure() const {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR,
                         "no acknowledgement from %s for sequence %u: %u copies sent, %u send "
                         "failures, %u receive errors, %llu other frames",
                         FormatMacText(device_).c_str(),
                         static_cast<unsigned>(ReadU16(frame_.sequence)), copies_sent_,
                         send_failures_, receive_errors_,
                         static_cast<unsigned long long>(foreign_frames_));
    }

    const transmit_context& context_;
    const CClock& clock_;
    CLinkHandle* const handle_;
    const transmit_frame_stu& frame_;
    const ack_test& is_ack_;
    const mac_address device_;

    bool send_due_ = true;
    bool first_send_ = true;
    uint64_t empty_polls_ = 0;
    std::chrono::microseconds empty_time_{0};
    uint64_t foreign_frames_ = 0;
    // What happened to this chunk, told to the diagnostic log if it fails.
    unsigned copies_sent_ = 0, send_failures_ = 0, receive_errors_ = 0;
    uint8_t received_[kMaxEthernetFrame];
};

TransferResult DeliverChunk(const transmit_context& context, const CTransferHandle& handle,
                            const transmit_frame_stu& frame, const ack_test& is_ack) {
    return CChunkDelivery(context, handle, frame, is_ack).Run();
}

void WriteStatus(const transmit_context& context, DeviceOperation operation,
                 const std::string& mac_text, int status) {
    if (context.store == nullptr) {
        return;
    }
    if (!context.store->SetTransmitStatus(operation, mac_text, status) &&
        context.write_failures != nullptr) {
        const std::string cause = context.store->LastCause();
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "transfer status of %s not stored in %s: %s",
                         mac_text.c_str(), context.store->GetDatabasePath().c_str(), cause.c_str());
        context.write_failures->Add(context.store->GetDatabasePath(), cause);
    }
}

// Runs one transfer and records its outcome; false when the worker must stop.
bool RunTransfer(const transmit_context& context, transmit_frame_stu* frame,
                 const device_operation_stu& operation, uint16_t transfer_count,
                 const std::string& payload, const std::string& mac_text) {
    WriteU16(frame->type, operation.frame_type);
    WriteU16(frame->code, operation.content_code);
    WriteU16(frame->transfer_count, transfer_count);
    if (context.progress != nullptr) {
        context.progress->Reports().TransferBegan(operation.operation);
    }
    TransferResult result = operation.content == CONTENT_FILE
                                ? SendFile(context, frame, operation.frame_type, payload)
                                : SendText(context, frame, payload);
    if (result == TransferResult::Stopped) {
        // A stopped transfer did not finish: whatever its device said is not taken.
        SettleHeldReport(context.progress, context.reports, operation, mac_text, false);
        return false;
    }
    bool ok = result == TransferResult::Success;
    if (context.progress != nullptr) {
        context.progress->EndTransfer(ok);
    }
    (ok ? context.counters->transfers_succeeded : context.counters->transfers_failed)
        .fetch_add(1, std::memory_order_relaxed);
    WriteStatus(context, operation.operation, mac_text,
                ok ? STATUS_TRANSMIT_FINISH : STATUS_TRANSMIT_FAIL);
    SettleHeldReport(context.progress, context.reports, operation, mac_text, ok);
    return true;
}

}  // namespace

void CTransmitControl::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    if (handle_ != nullptr) {
        handle_->Interrupt();
    }
    wake_.notify_all();
}

bool CTransmitControl::StopRequested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

bool CTransmitControl::Attach(CLinkHandle* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) {
        return false;
    }
    handle_ = handle;
    return true;
}

void CTransmitControl::Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    handle_ = nullptr;
}

bool CTransmitControl::SleepFor(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, span, [this] { return stop_; });
}

bool IsFileAck(const transmit_frame_stu& frame, uint16_t expected_type, uint16_t sequence) {
    uint16_t received = ReadU16(frame.sequence);
    if (received == kSequenceWildcard) {
        return true;
    }
    return ReadU16(frame.type) == expected_type && ReadU16(frame.code) == CODE_ACK &&
           received == sequence;
}

bool IsTextAck(const transmit_frame_stu& frame) {
    return ReadU16(frame.type) == FRAME_TYPE_ANTITHEFT && ReadU16(frame.code) == CODE_ACK &&
           ReadU16(frame.sequence) == kTextSequence;
}

// A report that came while the transfer was in flight is recorded once the
// transfer is acknowledged, after its "Transmit finish", or refused with it.
void SettleHeldReport(CTransferProgress* progress, CReportRecorder* reports,
                      const device_operation_stu& operation, const std::string& mac_text,
                      bool acknowledged) {
    if (progress == nullptr) {
        return;
    }
    held_report_stu held = progress->Reports().TransferEnded(operation.operation, acknowledged);
    if (!held.present) {
        return;
    }
    if (held.take && reports != nullptr) {
        reports->Record(operation, mac_text, held.success);
    } else if (!held.take) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO,
                         "report of %s (type %u) ignored: it came before the transfer, which "
                         "then failed",
                         mac_text.c_str(), static_cast<unsigned>(operation.frame_type));
    }
}

TransferResult SendFile(const transmit_context& context, transmit_frame_stu* frame,
                        uint16_t expected_type, const std::string& path) {
    std::string mac_text = FormatMacText(frame->destination);
    CTransferHandle handle(context, FrameDestination(*frame), mac_text);
    if (handle.Stopped()) {
        return TransferResult::Stopped;
    }
    if (handle.Get() == nullptr) {
        return TransferResult::Failure;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "open file '%s' for %s fail: %s", path.c_str(),
                         mac_text.c_str(), std::strerror(errno));
        return TransferResult::Failure;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    // The length is measured once: a file that grows is sent up to this length, one
    // that shrinks fails instead of sending empty chunks for ever.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return TransferResult::Failure;
    }
    long measured = std::ftell(file);
    if (measured < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return TransferResult::Failure;
    }
    const uint64_t length = static_cast<uint64_t>(measured);
    // Front ends refuse such a file before a run, but a device's own file is written
    // just before its worker starts and may have grown past the limit in the
    // rewrite: past it the sequence numbers wrap and the device keeps only the end.
    if (length > kMaxTransferBytes) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR,
                         "file '%s' for %s has %llu bytes, more than one transfer carries (%llu)",
                         path.c_str(), mac_text.c_str(), static_cast<unsigned long long>(length),
                         static_cast<unsigned long long>(kMaxTransferBytes));
        return TransferResult::Failure;
    }
    if (context.progress != nullptr) {
        context.progress->BeginTransfer(length);
    }
    CSha256 sent_digest;

    uint64_t position = 0;
    uint32_t chunk_count = 0;
    do {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(kChunkDataSize, length - position));
        if (std::fread(frame->data, 1, piece, file) != piece) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "file '%s' shrank while it was sent to %s",
                             path.c_str(), mac_text.c_str());
            return TransferResult::Failure;
        }
        sent_digest.Update(frame->data, piece);
        WriteU16(frame->position, PositionForChunk(position, position + piece, length));
        WriteU16(frame->data_length, static_cast<uint16_t>(piece));
        position += piece;
        uint16_t sequence = SequenceForChunk(++chunk_count);
        WriteU16(frame->sequence, sequence);
        TransferResult result =
            DeliverChunk(context, handle, *frame, [&](const transmit_frame_stu& answer) {
                return IsFileAck(answer, expected_type, sequence);
            });
        if (result != TransferResult::Success) {
            return result;
        }
        if (context.progress != nullptr) {
            context.progress->ChunkAcknowledged(piece);
        }
        WriteU16(frame->position, POSITION_MIDDLE);
    } while (position < length);
    if (context.progress != nullptr) {
        context.progress->AddSentFile(
            {std::filesystem::path(path).filename().string(), sent_digest.HexDigest()});
    }
    return TransferResult::Success;
}

TransferResult SendText(const transmit_context& context, transmit_frame_stu* frame,
                        const std::string& text) {
    std::string mac_text = FormatMacText(frame->destination);
    if (text.size() >= kChunkDataSize) {
        return TransferResult::Failure;  // jobs cannot carry such a text; never cut it
    }
    CTransferHandle handle(context, FrameDestination(*frame), mac_text);
    if (handle.Stopped()) {
        return TransferResult::Stopped;
    }
    if (handle.Get() == nullptr) {
        return TransferResult::Failure;
    }
    std::memcpy(frame->data, text.c_str(), text.size() + 1);
    WriteU16(frame->position, POSITION_LAST);
    WriteU16(frame->data_length, static_cast<uint16_t>(text.size()));
    WriteU16(frame->sequence, kTextSequence);
    if (context.progress != nullptr) {
        context.progress->BeginTransfer(text.size());
    }
    TransferResult result = DeliverChunk(context, handle, *frame, IsTextAck);
    if (result == TransferResult::Success && context.progress != nullptr) {
        context.progress->ChunkAcknowledged(text.size());
    }
    return result;
}

void RunJob(const transmit_job_stu& job, const transmit_context& context) {
    transmit_frame_stu frame;
    std::memset(&frame, 0, sizeof(frame));
    CopyJobHeader(job, &frame);
    std::string mac_text = FormatMacText(job.destination);
    // Each transfer runs whatever became of the one before; only a stop ends the job.
    const job_operations_stu operations = OperationsOfJob(job.kind);
    for (size_t i = 0; i < operations.count; ++i) {
        const DeviceOperation operation = operations.list[i];
        if (!RunTransfer(context, &frame, OperationOf(operation),
                         static_cast<uint16_t>(operations.count), JobContent(job, operation),
                         mac_text)) {
            break;
        }
    }
}

}  // namespace plindar
