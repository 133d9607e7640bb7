// One apply run: its start, its fold of every device's final result, its end and
// its receipt.
#include "content/apply_run.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>

#include "protocol/ac_transmit_manage.h"
#include "protocol/run_receipt.h"
#include "protocol/transfer_progress.h"
#include "protocol/transmit_workers.h"
#include "records/device_operation.h"
#include "records/receipt.h"
#include "records/sql_management.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

// English texts of the reasons, indexed by RunReason; the language files translate them.
constexpr const char* kReasonTexts[] = {
    "Transferring",
    "Waiting for the report",
    "Operate success",
    "Transmit fail",
    "No report within %d s",
    "Operate fail",
    "Lockcode mismatch",
    "Not sent",
    "Stopped",
};
// Ties the table to the enum: a RunReason added after REASON_STOPPED without its text here fails
// the build.
static_assert(std::size(kReasonTexts) == REASON_STOPPED + 1);

// A report taken by the listener but not yet in the store is waited for this long
// past the device's deadline; after it the device is failed without it, so that
// a run always ends.
constexpr std::chrono::seconds kRecordGrace{5};

// The reason a failed device's status codes give, the job's operations in the
// order they are sent; a failure the store does not show was a failed transfer.
RunReason FailureReason(const device_statuses_stu& statuses, const job_operations_stu& operations) {
    // Walks the job's operations in send order. The first one whose stored status is one of the
    // four failure codes decides the reason, and codes such as success or still pending are
    // skipped. For example, if the first operation succeeded and the second has
    // STATUS_LOCKCODE_MISMATCH, the reason is REASON_LOCKCODE_MISMATCH.
    for (size_t i = 0; i < operations.count; ++i) {
        switch (statuses.codes[operations.list[i]]) {
            case STATUS_TRANSMIT_FAIL:
                return REASON_TRANSMIT_FAIL;
            case STATUS_LOCKCODE_MISMATCH:
                return REASON_LOCKCODE_MISMATCH;
            case STATUS_OPERATE_FAIL:
                return REASON_OPERATE_FAIL;
            case STATUS_DEVICE_RESPOND_TIMEOUT:
                return REASON_NO_REPORT;
            default:
                break;
        }
    }
    return REASON_TRANSMIT_FAIL;
}

}  // namespace

// Both under-way states, Transferring and AwaitingReport, give RESULT_UNDER_WAY, so a caller sees
// only three values.
int run_device_stu::Result() const {
    switch (state) {
        case RunDeviceState::Succeeded:
            return RESULT_SUCCESS;
        case RunDeviceState::Failed:
            return RESULT_FAILURE;
        default:
            return RESULT_UNDER_WAY;
    }
}

std::string RunReasonText(RunReason reason, std::chrono::seconds report_wait,
                          ReasonLanguage language) {
    const int index = static_cast<int>(reason);
    // A reason outside the table, such as one cast from a stray int, gives an empty text instead
    // of reading past the array.
    if (index < 0 || index >= static_cast<int>(std::size(kReasonTexts))) {
        return {};
    }
    std::string format = language == ReasonLanguage::Translated ? TranslateText(kReasonTexts[index])
                                                                : std::string(kReasonTexts[index]);
    // Only the no-report text has a placeholder; any "%d" in another reason's text is returned as
    // it stands.
    if (reason != REASON_NO_REPORT) {
        return format;
    }
    // The translated format comes from a file: only its one "%d" is filled, by
    // hand, so a stray conversion in a translation cannot reach printf.
    const size_t at = format.find("%d");
    // A translation that dropped its "%d" is shown unfilled rather than failing.
    if (at == std::string::npos) {
        return format;
    }
    // Only the first "%d" is replaced. With a 15 s wait, "No report within %d s" becomes "No
    // report within 15 s".
    return format.substr(0, at) + std::to_string(report_wait.count()) + format.substr(at + 2);
}

// Keeps references to the manager and the store, so both must outlive the run.
CApplyRun::CApplyRun(AcTransmitManage& manager, CSqlManagement& store, std::string program_folder,
                     std::chrono::seconds report_wait)
    : manager_(manager),
      store_(store),
      program_folder_(std::move(program_folder)),
      report_wait_(report_wait) {}

apply_start CApplyRun::StartAntiTheft(const std::vector<std::string>& macs,
                                      const antitheft_values& values) {
    // A refused start returns before job_kind_ is touched, so the run under way keeps its job
    // kind.
    if (UnderWay()) {
        return apply_start{false, TranslateText("An apply run is under way.")};
    }
    job_kind_ = JOB_ANTITHEFT;
    // The jobs are sent first; Begin records the devices only if the send reported ok.
    return Begin(SendAntiTheftCommand(manager_, store_, macs, values), macs);
}

apply_start CApplyRun::StartFiles(const std::vector<std::string>& macs, TransmitJobKind kind,
                                  const std::string& logo_path, const std::string& para_path) {
    if (UnderWay()) {
        return apply_start{false, TranslateText("An apply run is under way.")};
    }
    job_kind_ = kind;
    return Begin(SendFiles(manager_, store_, macs, kind, logo_path, para_path), macs);
}

apply_start CApplyRun::StartCustomize(const std::vector<std::string>& macs,
                                      const customize_run& run) {
    if (UnderWay()) {
        return apply_start{false, TranslateText("An apply run is under way.")};
    }
    // The job kind chosen here later selects the operations that FailureReason and ExpireOverdue
    // look at.
    job_kind_ = JobKindForCustomizeMode(run.mode);
    return Begin(StartCustomizeJobs(manager_, store_, macs, run), macs);
}

CApplyRun::clock::time_point CApplyRun::Now() const {
    // Every deadline is measured on the manager's clock, so a simulated clock speeds up the report
    // wait too.
    return manager_.GetClock()->Now();
}

std::chrono::milliseconds CApplyRun::RealTickInterval() const {
    // Rounds up, so a real span of 333.3 ms becomes 334 ms, and a positive span never becomes a 0
    // ms tick interval.
    return std::chrono::ceil<std::chrono::milliseconds>(
        manager_.GetClock()->RealSpan(kTickInterval));
}

apply_start CApplyRun::Begin(apply_start start, const std::vector<std::string>& macs) {
    // A failed start returns before any member changes, so the previous run's devices, number and
    // end flag stay as they were.
    if (!start.ok) {
        return start;
    }
    // A new number with ended_ cleared makes UnderWay true again.
    ++run_number_;
    ended_ = false;
    stopping_ = false;
    // All three per-device vectors are sized alike, so index i names the same device in each.
    devices_.assign(macs.size(), run_device_stu{});
    transfer_ended_.assign(macs.size(), clock::time_point{});
    transfer_seen_ended_.assign(macs.size(), false);
    for (size_t i = 0; i < macs.size(); ++i) {
        devices_[i].mac = macs[i];
    }
    // A MAC found in both lists is settled twice with the same result, which changes nothing.
    auto settle_listed = [&](const std::vector<std::string>& listed) {
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (std::find(listed.begin(), listed.end(), devices_[i].mac) != listed.end()) {
                Settle(i, RunDeviceState::Failed, REASON_NOT_SENT);
            }
        }
    };
    // Devices settled here are skipped by every later fold, since FoldUnsettled only looks at
    // unsettled devices.
    settle_listed(start.failed);
    settle_listed(start.not_started);
    return start;
}

void CApplyRun::Settle(size_t index, RunDeviceState state, RunReason reason) {
    devices_[index].state = state;
    devices_[index].reason = reason;
    // Settle always clears the percent, because it only has meaning while Transferring.
    devices_[index].percent = -1;
}

bool CApplyRun::Tick() {
    return Tick(Now());
}

bool CApplyRun::Tick(clock::time_point now) {
    // Before the first run this returns false; after the end it returns true without reading the
    // store again.
    if (run_number_ == 0 || ended_) {
        return ended_;
    }
    // Folding comes first, so a report that reached the store settles its device before
    // ExpireOverdue can judge it overdue.
    FoldUnsettled(false, now);
    ExpireOverdue(now);
    // With no devices at all, all_of is true, so an empty run ends at its first tick.
    ended_ = std::all_of(devices_.begin(), devices_.end(),
                         [](const run_device_stu& device) { return device.Settled(); });
    return ended_;
}

void CApplyRun::FoldUnsettled(bool forced, clock::time_point now) {
    // The MACs are listed in device order, so the i-th result and status are read as device i's.
    std::vector<std::string> macs;
    macs.reserve(devices_.size());
    for (const run_device_stu& device : devices_) {
        macs.push_back(device.mac);
    }
    // A store that cannot be read says nothing about the devices this time: they
    // are folded from their transfers alone and wait for a later look.
    std::vector<int> results;
    std::vector<device_statuses_stu> statuses;
    const bool read = store_.FoldResults(macs, &results, &statuses);
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (!devices_[i].Settled()) {
            // When the store cannot be read, a running device stays Transferring and a finished
            // transfer goes to AwaitingReport; neither is settled on a store outcome it did not
            // see.
            Fold(i, read ? results[i] : RESULT_UNDER_WAY,
                 read ? statuses[i] : device_statuses_stu{}, forced, now);
        }
    }
}

void CApplyRun::Fold(size_t index, int result, const device_statuses_stu& statuses, bool forced,
                     clock::time_point now) {
    run_device_stu& device = devices_[index];
    transfer_progress_stu progress;
    const bool has_worker = manager_.GetTransmitWorkers().Progress().Read(device.mac, &progress);
    // A device with no entry on the progress board never got a worker, so it is settled as Not
    // sent.
    if (!has_worker) {
        Settle(index, RunDeviceState::Failed, REASON_NOT_SENT);
        return;
    }
    // A worker registered but not yet at its first step is as good as running.
    const bool working =
        progress.state == WorkerState::Running || progress.state == WorkerState::NotStarted;
    // When forced, a still-running worker falls through to the switch below, where it is settled
    // as stopped.
    if (working && !forced) {
        device.state = RunDeviceState::Transferring;
        device.reason = REASON_TRANSFERRING;
        device.percent = progress.Percent();
        return;
    }
    // A report outranks how its transfer ended, as the device list has always
    // folded the statuses.
    if (result == RESULT_SUCCESS) {
        // A stored success settles the device even if its worker reports a failed transfer.
        Settle(index, RunDeviceState::Succeeded, REASON_SUCCEEDED);
        return;
    }
    if (result == RESULT_FAILURE) {
        Settle(index, RunDeviceState::Failed, FailureReason(statuses, OperationsOfJob(job_kind_)));
        return;
    }
    // This point is reached only when the store has no final result yet, so the outcome comes from
    // how the transfer ended.
    switch (progress.state) {
        case WorkerState::Failed:
            Settle(index, RunDeviceState::Failed, REASON_TRANSMIT_FAIL);
            return;
        case WorkerState::Stopped:
        case WorkerState::Running:  // these two only when forced
        case WorkerState::NotStarted:
            Settle(index, RunDeviceState::Failed, REASON_STOPPED);
            return;
        case WorkerState::Succeeded:
            break;
    }
    // stopping_ is set by Stop.
    if (forced || stopping_) {
        // Nobody waits for reports once the run was told to stop.
        Settle(index, RunDeviceState::Failed, REASON_STOPPED);
        return;
    }
    // Only the first sighting is kept, so the report wait counts from it and is not pushed back on
    // each later tick.
    if (!transfer_seen_ended_[index]) {
        transfer_seen_ended_[index] = true;
        transfer_ended_[index] = now;
    }
    device.state = RunDeviceState::AwaitingReport;
    device.reason = REASON_AWAITING_REPORT;
    device.percent = -1;
}

void CApplyRun::ExpireOverdue(clock::time_point now) {
    const job_operations_stu operations = OperationsOfJob(job_kind_);
    CTransferProgressBoard& board = manager_.GetTransmitWorkers().Progress();
    // One list of MACs per operation value, indexed by the operation itself, for one SetStatuses
    // call each.
    std::vector<std::string> expired_by_operation[OPERATION_ANTITHEFT + 1];
    std::vector<size_t> overdue;
    for (size_t i = 0; i < devices_.size(); ++i) {
        // With a 15 s wait and a transfer first seen over at 100 s, the device is skipped up to
        // 114 s and looked at from 115 s.
        if (devices_[i].state != RunDeviceState::AwaitingReport ||
            now < transfer_ended_[i] + report_wait_) {
            continue;
        }
        // FindForReports may return no worker; then nothing is expired and only the grace deadline
        // can fail the device.
        std::shared_ptr<CTransferProgress> worker = board.FindForReports(devices_[i].mac);
        bool expired = false;
        for (size_t k = 0; worker && k < operations.count; ++k) {
            if (worker->Reports().ExpireReport(operations.list[k])) {
                expired_by_operation[operations.list[k]].push_back(devices_[i].mac);
                expired = true;
            }
        }
        // A report the listener took first settles the device at the next look,
        // once it is in the store; one that never gets there counts as none.
        if (expired || now >= transfer_ended_[i] + report_wait_ + kRecordGrace) {
            overdue.push_back(i);
        }
    }
    // If nothing is overdue, this tick writes nothing to the store.
    if (overdue.empty()) {
        return;
    }
    const std::string& database = store_.GetDatabasePath();
    for (size_t operation = 0; operation < std::size(expired_by_operation); ++operation) {
        const std::vector<std::string>& macs = expired_by_operation[operation];
        // A failed status write is only recorded among the write failures, with the database path;
        // the devices are failed all the same.
        if (!macs.empty() && !store_.SetStatuses(static_cast<DeviceOperation>(operation), macs,
                                                 STATUS_DEVICE_RESPOND_TIMEOUT)) {
            board.WriteFailures().Add(database, "the statuses of devices that never reported");
        }
    }
    std::vector<std::string> macs;
    for (size_t i : overdue) {
        Settle(i, RunDeviceState::Failed, REASON_NO_REPORT);
        macs.push_back(devices_[i].mac);
    }
    // The stored overall results follow the statuses just written.
    std::vector<int> results;
    // Only the overdue devices' overall results are folded again; the returned results are not
    // used.
    store_.FoldResults(macs, &results);
}

void CApplyRun::Stop() {
    if (!UnderWay()) {
        return;
    }
    // Stop only raises the flag and signals the workers; the devices settle on later Ticks as
    // their workers end.
    stopping_ = true;
    manager_.GetTransmitWorkers().StopAll();
}

void CApplyRun::Interrupt(std::chrono::milliseconds limit) {
    if (!UnderWay()) {
        return;
    }
    Stop();
    manager_.GetTransmitWorkers().WaitAll(limit);
    // Every branch of Fold settles a device when forced, so setting ended_ directly skips no
    // unsettled device.
    FoldUnsettled(true, Now());
    ended_ = true;
}

run_counts_stu CApplyRun::Counts() const {
    run_counts_stu counts;
    counts.total = devices_.size();
    for (const run_device_stu& device : devices_) {
        if (device.state == RunDeviceState::Succeeded) {
            ++counts.succeeded;
        } else if (device.state == RunDeviceState::Failed) {
            ++counts.failed;
        } else {
            // Both Transferring and AwaitingReport count as under way.
            ++counts.under_way;
        }
    }
    return counts;
}

std::vector<std::string> CApplyRun::FailedDevices() const {
    std::vector<std::string> failed;
    for (const run_device_stu& device : devices_) {
        if (device.state == RunDeviceState::Failed) {
            failed.push_back(device.mac);
        }
    }
    return failed;
}

std::string CApplyRun::WriteReceipt(std::string* error) {
    std::unordered_map<std::string, const run_device_stu*> by_mac;
    for (const run_device_stu& device : devices_) {
        // For a MAC listed twice, emplace keeps the first device's entry.
        by_mac.emplace(device.mac, &device);
    }
    const std::chrono::seconds wait = report_wait_;
    // Rows whose MAC is not in this run are left untouched. Any run device that did not succeed,
    // including one still under way, is written as failed, with its reason always in English.
    auto fold = [&by_mac, wait](std::vector<receipt_row>* rows) {
        for (receipt_row& row : *rows) {
            auto found = by_mac.find(row.mac);
            if (found == by_mac.end()) {
                continue;
            }
            const run_device_stu& device = *found->second;
            row.result = device.state == RunDeviceState::Succeeded ? kResultSuccess : kResultFailed;
            row.reason = RunReasonText(device.reason, wait, ReasonLanguage::English);
        }
    };
    return WriteRunReceipt(manager_, store_, program_folder_, error, fold);
}

}  // namespace plindar
