// The devices' result reports: each is written to the day's run log and becomes
// the device's status for that operation.
#include "protocol/report_recorder.h"

#include "records/device_operation.h"
#include "records/device_result.h"
#include "records/program_folder.h"
#include "records/sql_management.h"

namespace plindar {

CReportRecorder::CReportRecorder(CSqlManagement* store) : store_(store) {}

void CReportRecorder::SetRunLogFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(run_log_folder_lock_);
    run_log_folder_ = folder;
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
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(run_log_folder_lock_);
        folder = run_log_folder_.empty() ? GetProgramFolder() : run_log_folder_;
    }
    // Logged whether or not the device has a row: the run log is the lasting record.
    WriteRunLog(operation->run_log_kind, &run_log_writer_, mac_text, success, folder);
    if (store_ != nullptr) {
        (store_->*operation->set_status)(
            mac_text, success ? STATUS_OPERATE_SUCCESS : operation->failure_status);
    }
    recorded_reports_.fetch_add(1);
    // Counted last, so whoever sees the count sees what the report changed.
    report_frames_.fetch_add(1);
}

}  // namespace plindar
