// What each transmit worker of an apply run has acknowledged so far: kept in
// atomics the worker updates once per acknowledged chunk, so a front end's poll
// reads it from another thread without the results store's lock and nothing per
// chunk ever reaches the user interface.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/report_gate.h"
#include "records/write_failures.h"

namespace plindar {

// How a device's worker stands or ended.
enum class WorkerState : int {
    NotStarted = 0,  // no worker was made for the device
    Running = 1,
    Succeeded = 2,  // every transfer of the job acknowledged
    Failed = 3,     // at least one transfer gave up
    Stopped = 4,    // told to stop before the job ended
};

// One file that went to the device completely, as a receipt names it.
struct sent_file_stu {
    std::string name;    // base name
    std::string sha256;  // of exactly the bytes sent, lower-case hex
};

// A copy of one worker's progress at one moment.
struct transfer_progress_stu {
    WorkerState state = WorkerState::NotStarted;
    uint64_t current_bytes = 0;      // acknowledged of the transfer in flight
    uint64_t current_size = 0;       // its whole length (0 for a command text)
    uint64_t current_chunks = 0;     // acknowledged chunks of the transfer in flight
    uint32_t transfers_ended = 0;    // transfers of the job that have ended either way
    uint32_t transfers_done = 0;     // transfers of the job acknowledged to the end
    uint32_t transfers_planned = 0;  // transfers the job has
    uint64_t bytes = 0;              // acknowledged over the whole job
    uint64_t retransmissions = 0;
    std::time_t started = 0;  // wall clock, for receipts; 0 when never
    std::time_t ended = 0;

    // How far the job has come, 0 to 100; the transfer in flight counts by its bytes.
    int Percent() const;
};

// Written by its one worker, read by anyone.
class CTransferProgress {
public:
    explicit CTransferProgress(uint32_t transfers_planned);

    // The worker's side.
    void MarkStarted();
    void BeginTransfer(uint64_t size);
    void ChunkAcknowledged(uint64_t bytes);
    void Retransmitted();
    void EndTransfer(bool acknowledged);
    // A completely sent file; called before EndTransfer.
    void AddSentFile(sent_file_stu file);
    // The job is over: stopped when told to stop before every transfer ended,
    // else succeeded or failed by its transfers.
    void MarkEnded(bool stop_requested);

    transfer_progress_stu Snapshot() const;
    std::vector<sent_file_stu> SentFiles() const;

    // Which of the device's result reports this run believes; the worker and
    // the listener both reach it, and it locks for itself.
    CReportGate& Reports() { return reports_; }
    const CReportGate& Reports() const { return reports_; }

private:
    std::atomic<int> state_{static_cast<int>(WorkerState::NotStarted)};
    std::atomic<uint64_t> current_bytes_{0};
    std::atomic<uint64_t> current_size_{0};
    std::atomic<uint64_t> current_chunks_{0};
    std::atomic<uint32_t> transfers_ended_{0};
    std::atomic<uint32_t> transfers_done_{0};
    const uint32_t transfers_planned_;
    std::atomic<uint64_t> bytes_{0};
    std::atomic<uint64_t> retransmissions_{0};
    std::atomic<std::time_t> started_{0};
    std::atomic<std::time_t> ended_{0};
    mutable std::mutex files_mutex_;
    std::vector<sent_file_stu> files_;
    CReportGate reports_;
};

// What an apply run was asked to do, kept beside its progress so that whoever
// ends the run can write its receipt. The lock code is never kept.
struct transmit_run_stu {
    std::string operation;             // antitheft, logo, config or customize
    int32_t job_kind = 0;              // TransmitJobKind of every job of the run
    std::vector<std::string> devices;  // MAC texts in the order they were selected
    std::time_t started = 0;
    bool antitheft = false;
    bool antitheft_enable = false;
    std::string ac_name;
    std::string dns1;
    std::string dns2;
};

// The progress of every worker of the current apply run, by device MAC text.
class CTransferProgressBoard {
public:
    // Forgets the previous run; workers still holding its records keep them.
    void BeginRun(transmit_run_stu run);
    // A fresh record for a device's worker, replacing any earlier one of the run.
    std::shared_ptr<CTransferProgress> Register(const std::string& mac_text,
                                                uint32_t transfers_planned);

    // False (and `progress` left alone) when the device has no worker in the run.
    bool Read(const std::string& mac_text, transfer_progress_stu* progress) const;
    std::shared_ptr<const CTransferProgress> Find(const std::string& mac_text) const;
    // The same record, for handing the device's reports to its gate.
    std::shared_ptr<CTransferProgress> FindForReports(const std::string& mac_text);

    // Counts up with every BeginRun, so a front end can tell runs apart.
    uint64_t RunNumber() const;
    transmit_run_stu Run() const;

    // The receipt of the current run, once written; empty before.
    std::string ReceiptPath() const;
    // Claims the right to write the current run's receipt: true for the first
    // caller of a run that has one, so a run never gets two receipts.
    bool ClaimReceipt(uint64_t run_number);
    void SetReceiptPath(uint64_t run_number, const std::string& path);

    // The records of the current run that could not be written; a new run
    // starts with none.
    CWriteFailures& WriteFailures() { return write_failures_; }
    const CWriteFailures& WriteFailures() const { return write_failures_; }

private:
    mutable std::mutex mutex_;
    uint64_t run_number_ = 0;
    transmit_run_stu run_;
    bool receipt_claimed_ = false;
    std::string receipt_path_;
    std::unordered_map<std::string, std::shared_ptr<CTransferProgress>> workers_;
    CWriteFailures write_failures_;  // locks for itself
};

}  // namespace plindar
