// CReportRecorder: the devices' result reports that an apply run believes, each
// written to the day's run log and made the device's status for that operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol/frame_format.h"
#include "protocol/report_gate.h"
#include "records/device_operation.h"
#include "records/run_log.h"

namespace plindar {

class CSqlManagement;
class CTransferProgressBoard;

class CReportRecorder {
public:
    // `store` receives the statuses; null leaves only the run log.
    explicit CReportRecorder(CSqlManagement* store);
    CReportRecorder(const CReportRecorder&) = delete;
    CReportRecorder& operator=(const CReportRecorder&) = delete;

    // The apply runs' board: a report counts only through its device's gate
    // there. Set once, before the listener starts; without it no report counts.
    void SetRunBoard(CTransferProgressBoard* board) { board_ = board; }

    // Where the run logs go; the program folder unless set (tests set it).
    void SetRunLogFolder(const std::string& folder);

    // A device's result report or any other frame that is not a discovery answer.
    // A report is recorded only for an operation whose transfer this run finished,
    // once per device and operation; the others go to the diagnostic log.
    void HandleReport(const transmit_frame_stu& frame, const std::string& mac_text);
    // The same for a frame whose source is not yet text: only a report needs it, so
    // the frames that are not reports are not formatted.
    void HandleFrame(const transmit_frame_stu& frame);

    // Records a report the gate let through: the run-log entry and the status. A
    // write that fails is added to the run's write failures.
    void Record(const device_operation_stu& operation, const std::string& mac_text, bool success);

    // Frames report handling has dealt with since construction, and the
    // result reports among them that were recorded.
    uint64_t GetReportFrameCount() { return report_frames_.load(); }
    uint64_t GetRecordedReportCount() { return recorded_reports_.load(); }
    // Result reports refused since construction: no finished transfer of theirs
    // in the run, or a repeat.
    uint64_t GetRefusedReportCount() { return refused_reports_.load(); }

private:
    void RefuseWithoutTransfer(const device_operation_stu& operation, const std::string& mac_text);

    CSqlManagement* store_;
    CTransferProgressBoard* board_ = nullptr;

    std::mutex run_log_folder_lock_;
    std::string run_log_folder_;  // guarded by run_log_folder_lock_
    // The run-log writer; its lock is held for each entry.
    COperateCharacter run_log_writer_;

    std::atomic<uint64_t> report_frames_{0};
    std::atomic<uint64_t> recorded_reports_{0};
    std::atomic<uint64_t> refused_reports_{0};
    std::atomic<uint64_t> reports_without_transfer_{0};
};

// Whether the `count`th of a kind of repeated event is worth a diagnostic line: the
// first, then every power of ten, so a flood leaves a handful of lines that still
// say how big it was.
bool IsLoggedCount(uint64_t count);

}  // namespace plindar
