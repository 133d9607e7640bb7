// CApplyRun: one apply run from its start to its receipt. It starts the jobs,
// reads each device's transfer, waits for its report, folds both into one final
// result with a named reason, decides when the run is over and writes the receipt
// from that fold; the window and the command line show the fold and nothing else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/apply_jobs.h"
#include "records/device_result.h"

namespace plindar {

// Where a device of the run stands. The first two are under way; the others are
// final and never change again within the run.
enum class RunDeviceState {
    Transferring,
    AwaitingReport,
    Succeeded,
    Failed,
};

// Why a device stands where it does; each has a text (RunReasonText).
enum RunReason {
    REASON_TRANSFERRING,       // "Transferring"
    REASON_AWAITING_REPORT,    // "Waiting for the report"
    REASON_SUCCEEDED,          // "Operate success"
    REASON_TRANSMIT_FAIL,      // "Transmit fail"
    REASON_NO_REPORT,          // "No report within %d s"
    REASON_OPERATE_FAIL,       // "Operate fail"
    REASON_LOCKCODE_MISMATCH,  // "Lockcode mismatch"
    REASON_NOT_SENT,           // "Not sent": its content could not be made, or no worker
    REASON_STOPPED,            // "Stopped": the run was stopped before the device settled
};

struct run_device_stu {
    std::string mac;
    RunDeviceState state = RunDeviceState::Transferring;
    RunReason reason = REASON_TRANSFERRING;
    int percent = -1;  // how far the job's transfers have come while Transferring, else -1

    bool Settled() const {
        return state == RunDeviceState::Succeeded || state == RunDeviceState::Failed;
    }
    // The device's OverallResult as the run decided it: under way until settled.
    int Result() const;
};

struct run_counts_stu {
    size_t total = 0;
    size_t succeeded = 0;
    size_t failed = 0;
    size_t under_way = 0;
};

// The reason's text: English for receipts and the command line, or the
// user-interface language's (TranslateText) for the window.
enum class ReasonLanguage { English, Translated };
std::string RunReasonText(RunReason reason, std::chrono::seconds report_wait,
                          ReasonLanguage language);

class CApplyRun {
public:
    using clock = std::chrono::steady_clock;

    // How long a device's report is waited for, from the end of its own transfer.
    static constexpr std::chrono::seconds kReportWait{15};
    // How often a front end ticks a run; a tick is one store transaction.
    static constexpr std::chrono::milliseconds kTickInterval{1000};

    CApplyRun(AcTransmitManage& manager, CSqlManagement& store, std::string program_folder,
              std::chrono::seconds report_wait = kReportWait);
    CApplyRun(const CApplyRun&) = delete;
    CApplyRun& operator=(const CApplyRun&) = delete;

    // Each starts a new run as the apply_jobs function of that name does and
    // returns what it returned; a run that could not start (`ok` false) leaves the
    // previous one as it was. Devices sent nothing are settled at once ("Not sent").
    // Only one run at a time: a start while a run is under way is refused.
    apply_start StartAntiTheft(const std::vector<std::string>& macs,
                               const antitheft_values& values);
    apply_start StartFiles(const std::vector<std::string>& macs, TransmitJobKind kind,
                           const std::string& logo_path, const std::string& para_path);
    apply_start StartCustomize(const std::vector<std::string>& macs, const customize_run& run);

    // One look at every device: its transfer, its statuses in the store (whose
    // overall results it stores, as the device list's poll does) and its report
    // deadline. A device whose transfer ended and whose report has not come within
    // the report wait of that end is failed: its waiting operations get "Device
    // respond timeout" in the store and a report coming later is not believed.
    // True once every device has settled: the run is over.
    // Time is the segment's clock (the transmit manager's), so a simulated segment
    // that runs faster waits for reports faster too; tests may give the time.
    bool Tick();
    bool Tick(clock::time_point now);
    // How long kTickInterval of the segment's clock lasts in real time: how often
    // a front end ticks.
    std::chrono::milliseconds RealTickInterval() const;

    // Tells every worker to stop; a device that has not settled when its worker
    // has stopped is failed as stopped. The next Ticks finish the run.
    void Stop();
    // Ends the run where it stands, for the end of the program or a signal: the
    // workers are told to stop and waited for (up to `limit`), then every device
    // that has not settled is failed as stopped.
    void Interrupt(std::chrono::milliseconds limit);

    // Counts up with every run started; 0 before the first.
    uint64_t RunNumber() const { return run_number_; }
    bool UnderWay() const { return run_number_ != 0 && !ended_; }
    bool Ended() const { return ended_; }
    std::chrono::seconds ReportWait() const { return report_wait_; }

    // The devices of the current (or last) run in the order they were selected, as
    // the last Tick left them.
    const std::vector<run_device_stu>& Devices() const { return devices_; }
    run_counts_stu Counts() const;
    std::vector<std::string> FailedDevices() const;

    // Writes the run's receipt, its result and reason columns from the fold, once
    // per run: a later call returns the path written first. Empty with the reason
    // in `error` when it could not be written (the write failure is also added to
    // the run's records that failed).
    std::string WriteReceipt(std::string* error);

private:
    apply_start Begin(apply_start start, const std::vector<std::string>& macs);
    clock::time_point Now() const;
    // Folds every device not settled yet from one read of the store.
    void FoldUnsettled(bool forced, clock::time_point now);
    // Folds device `index` from its transfer and its statuses; `forced` settles
    // whatever is still under way as stopped.
    void Fold(size_t index, int result, const device_statuses_stu& statuses, bool forced,
              clock::time_point now);
    void Settle(size_t index, RunDeviceState state, RunReason reason);
    // Gives up waiting for the reports of the devices whose wait is over; they
    // are failed and their waiting operations marked in the store.
    void ExpireOverdue(clock::time_point now);

    AcTransmitManage& manager_;
    CSqlManagement& store_;
    std::string program_folder_;
    std::chrono::seconds report_wait_;
    int32_t job_kind_ = 0;
    uint64_t run_number_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::vector<run_device_stu> devices_;
    // When each device's transfer was first seen over; the report wait counts from it.
    std::vector<clock::time_point> transfer_ended_;
    std::vector<bool> transfer_seen_ended_;
};

}  // namespace plindar
