// The devices' result reports that an apply run believes: each is written to the
// day's run log and becomes the device's status for that operation.
#include "protocol/report_recorder.h"

#include "protocol/mac_text.h"
#include "protocol/transfer_progress.h"
#include "records/device_result.h"
#include "records/diagnostic_log.h"
#include "records/program_folder.h"
#include "records/sql_management.h"

namespace plindar {

namespace {

// Counts 1, 10, 100 and so on are the ones logged.
constexpr uint64_t kLoggedCountBase = 10;

const char* RunLogWord(const device_operation_stu& operation) {
    switch (operation.run_log_kind) {
        case RUN_LOG_PARA:
            return "configuration";
        case RUN_LOG_LOGO:
            return "logo";
        default:
            return "anti-theft";
    }
}

}  // namespace

// Strips trailing factors of ten and checks that 1 remains: 1000 becomes 1 and is logged, 300
// becomes 3 and is not. This keeps repeated diagnostics to a logarithmic number of lines; zero is
// never logged.
bool IsLoggedCount(uint64_t count) {
    if (count == 0) {
        return false;
    }
    while (count % kLoggedCountBase == 0) {
        count /= kLoggedCountBase;
    }
    return count == 1;
}

CReportRecorder::CReportRecorder(CSqlManagement* store) : store_(store) {}

void CReportRecorder::SetRunLogFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(run_log_folder_lock_);
    run_log_folder_ = folder;
}

// Non-report frames are counted and dropped here before the source MAC is formatted; HandleReport
// then looks up the operation again for frames that pass.
void CReportRecorder::HandleFrame(const transmit_frame_stu& frame) {
    bool success = false;
    if (OperationReportedBy(ReadU16(frame.type), ReadU16(frame.code), &success) == nullptr) {
        report_frames_.fetch_add(1);
        return;
    }
    HandleReport(frame, FormatMacText(frame.source));
}

void CReportRecorder::HandleReport(const transmit_frame_stu& frame, const std::string& mac_text) {
    bool success = false;
    // Every other frame (acknowledgements, stray discovery frames, unknown types)
    // is not a report and changes nothing.
    const device_operation_stu* operation =
        OperationReportedBy(ReadU16(frame.type), ReadU16(frame.code), &success);
    if (operation == nullptr) {
        report_frames_.fetch_add(1);
        return;
    }
    // With no board, or no worker known for this MAC, the report gets NoTransfer and is refused.
    std::shared_ptr<CTransferProgress> worker =
        board_ != nullptr ? board_->FindForReports(mac_text) : nullptr;
    const ReportVerdict verdict =
        worker ? worker->Reports().Offer(operation->operation, success) : ReportVerdict::NoTransfer;
    // A Held verdict records nothing here; the report comes back later from TransferEnded on the
    // worker's gate.
    if (verdict == ReportVerdict::Take) {
        Record(*operation, mac_text, success);
    } else if (verdict == ReportVerdict::Repeat) {
        refused_reports_.fetch_add(1);
        // Read after Offer, so the count already includes this repeat.
        const uint64_t repeats = worker->Reports().Repeats(operation->operation);
        if (IsLoggedCount(repeats)) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO,
                             "%s report from %s ignored: the run has its report already "
                             "(%llu repeats so far)",
                             RunLogWord(*operation), mac_text.c_str(),
                             static_cast<unsigned long long>(repeats));
        }
    } else if (verdict == ReportVerdict::NoTransfer) {
        RefuseWithoutTransfer(*operation, mac_text);
    } else if (verdict == ReportVerdict::Late) {
        // The run has already failed the device for want of this report; recording
        // it now would make the store contradict the run's receipt.
        if (IsLoggedCount(refused_reports_.fetch_add(1) + 1)) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO,
                             "%s report from %s ignored: it came after the run stopped waiting",
                             RunLogWord(*operation), mac_text.c_str());
        }
    }
    // Counted last, so whoever sees the count sees what the report changed.
    report_frames_.fetch_add(1);
}

void CReportRecorder::Record(const device_operation_stu& operation, const std::string& mac_text,
                             bool success) {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(run_log_folder_lock_);
        // An empty folder means the program folder; the folder is copied under the lock so that a
        // concurrent SetRunLogFolder cannot change it mid-write.
        folder = run_log_folder_.empty() ? GetProgramFolder() : run_log_folder_;
    }
    CWriteFailures* failures = board_ != nullptr ? &board_->WriteFailures() : nullptr;
    write_failure_stu failure;
    // A failed run-log write is noted only when a board exists; the store is updated either way.
    if (!TryWriteRunLog(operation.run_log_kind, &run_log_writer_, mac_text, success, folder,
                        &failure) &&
        failures != nullptr) {
        failures->Add(failure.path, failure.cause);
    }
    // The operation's own store setter is called through a member pointer: success stores
    // STATUS_OPERATE_SUCCESS, failure the operation's failure_status.
    if (store_ != nullptr &&
        !(store_->*operation.set_status)(
            mac_text, success ? STATUS_OPERATE_SUCCESS : operation.failure_status)) {
        const std::string cause = store_->LastCause();
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "%s report of %s not stored in %s: %s",
                         RunLogWord(operation), mac_text.c_str(), store_->GetDatabasePath().c_str(),
                         cause.c_str());
        if (failures != nullptr) {
            failures->Add(store_->GetDatabasePath(), cause);
        }
    }
    // Counted even when the run log or the store write failed.
    recorded_reports_.fetch_add(1);
}

void CReportRecorder::RefuseWithoutTransfer(const device_operation_stu& operation,
                                            const std::string& mac_text) {
    refused_reports_.fetch_add(1);
    // One count over all devices and operations of this recorder, so with many devices the
    // diagnostics thin out quickly.
    const uint64_t count = reports_without_transfer_.fetch_add(1) + 1;
    if (IsLoggedCount(count)) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO,
                         "%s report from %s ignored: no transfer of it finished in this run "
                         "(%llu such reports so far)",
                         RunLogWord(operation), mac_text.c_str(),
                         static_cast<unsigned long long>(count));
    }
}

}  // namespace plindar
