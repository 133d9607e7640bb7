// CReportRecorder: the devices' result reports, each written to the day's run
// log and made the device's status for that operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol/frame_format.h"
#include "records/run_log.h"

namespace plindar {

class CSqlManagement;

class CReportRecorder {
public:
    // `store` receives the statuses; null leaves only the run log.
    explicit CReportRecorder(CSqlManagement* store);
    CReportRecorder(const CReportRecorder&) = delete;
    CReportRecorder& operator=(const CReportRecorder&) = delete;

    // Where the run logs go; the program folder unless set (tests set it).
    void SetRunLogFolder(const std::string& folder);

    // A device's result report or any other frame that is not a discovery answer.
    void HandleReport(const transmit_frame_stu& frame, const std::string& mac_text);

    // Frames report handling has dealt with since construction, and the
    // result reports among them that were recorded.
    uint64_t GetReportFrameCount() { return report_frames_.load(); }
    uint64_t GetRecordedReportCount() { return recorded_reports_.load(); }

private:
    CSqlManagement* store_;

    std::mutex run_log_folder_lock_;
    std::string run_log_folder_;  // guarded by run_log_folder_lock_
    // The run-log writer; its lock is held for each entry.
    COperateCharacter run_log_writer_;

    std::atomic<uint64_t> report_frames_{0};
    std::atomic<uint64_t> recorded_reports_{0};
};

}  // namespace plindar
