// Per-worker transfer progress and the board of one apply run.
#include "protocol/transfer_progress.h"

#include <algorithm>

namespace plindar {

namespace {

constexpr int kWholePercent = 100;

// Receipt times are whole seconds of wall-clock time, not of the scan clock.
std::time_t WallClockNow() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

}  // namespace

int transfer_progress_stu::Percent() const {
    // A finished worker shows 100 even when its transfers failed; a stopped one keeps its partial
    // value.
    if (state == WorkerState::Succeeded || state == WorkerState::Failed) {
        return kWholePercent;
    }
    // With nothing planned, the percentage stays 0 until the worker succeeds or fails.
    if (transfers_planned == 0) {
        return 0;
    }
    // The transfer in flight counts by its acknowledged bytes; a command text has
    // no size and counts when it ends.
    double inflight = current_size > 0 && transfers_ended < transfers_planned
                          ? static_cast<double>(std::min(current_bytes, current_size)) /
                                static_cast<double>(current_size)
                          : 0.0;
    // Example: with 4 planned, 1 ended and 250 of 1000 bytes acknowledged, (1 + 0.25) / 4 = 0.3125
    // gives 31. Acknowledged bytes past the size are capped, and the result truncates toward zero.
    double done = (transfers_ended + inflight) / transfers_planned;
    return std::clamp(static_cast<int>(done * kWholePercent), 0, kWholePercent);
}

CTransferProgress::CTransferProgress(uint32_t transfers_planned)
    : transfers_planned_(transfers_planned) {}

// The start time is stored before the release store of Running, so a Snapshot that acquires
// Running also sees it.
void CTransferProgress::MarkStarted() {
    started_.store(WallClockNow(), std::memory_order_relaxed);
    state_.store(static_cast<int>(WorkerState::Running), std::memory_order_release);
}

// Only the per-transfer counters reset; the run's byte total keeps growing. A size of zero keeps
// this transfer out of Percent.
void CTransferProgress::BeginTransfer(uint64_t size) {
    current_bytes_.store(0, std::memory_order_relaxed);
    current_chunks_.store(0, std::memory_order_relaxed);
    current_size_.store(size, std::memory_order_relaxed);
}

// Each acknowledged chunk counts toward the transfer in flight and toward the worker's total.
void CTransferProgress::ChunkAcknowledged(uint64_t bytes) {
    current_bytes_.fetch_add(bytes, std::memory_order_relaxed);
    current_chunks_.fetch_add(1, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
}

void CTransferProgress::Retransmitted() {
    retransmissions_.fetch_add(1, std::memory_order_relaxed);
}

// Every transfer ends, acknowledged or not, but only acknowledged ones count as done. The release
// pairs with Snapshot's acquire, so a reader that sees the new ended count also sees that
// increment.
void CTransferProgress::EndTransfer(bool acknowledged) {
    if (acknowledged) {
        transfers_done_.fetch_add(1, std::memory_order_relaxed);
    }
    transfers_ended_.fetch_add(1, std::memory_order_release);
}

// The file list is guarded by its mutex because SentFiles reads it from other threads.
void CTransferProgress::AddSentFile(sent_file_stu file) {
    std::lock_guard<std::mutex> lock(files_mutex_);
    files_.push_back(std::move(file));
}

void CTransferProgress::MarkEnded(bool stop_requested) {
    const uint32_t ended = transfers_ended_.load(std::memory_order_relaxed);
    const uint32_t done = transfers_done_.load(std::memory_order_relaxed);
    // Example: with 3 planned, stop requested after 1 ended, the state is Stopped. With 3 ended
    // and 2 done, it is Failed even if a stop was requested.
    WorkerState state = stop_requested && ended < transfers_planned_ ? WorkerState::Stopped
                        : done == transfers_planned_                 ? WorkerState::Succeeded
                                                                     : WorkerState::Failed;
    ended_.store(WallClockNow(), std::memory_order_relaxed);
    state_.store(static_cast<int>(state), std::memory_order_release);
}

// The fields are loaded one by one, not as a set, so a snapshot taken mid-transfer may mix nearby
// moments.
transfer_progress_stu CTransferProgress::Snapshot() const {
    transfer_progress_stu copy;
    copy.state = static_cast<WorkerState>(state_.load(std::memory_order_acquire));
    copy.transfers_ended = transfers_ended_.load(std::memory_order_acquire);
    copy.transfers_done = transfers_done_.load(std::memory_order_relaxed);
    copy.transfers_planned = transfers_planned_;
    copy.current_size = current_size_.load(std::memory_order_relaxed);
    copy.current_bytes = current_bytes_.load(std::memory_order_relaxed);
    copy.current_chunks = current_chunks_.load(std::memory_order_relaxed);
    copy.bytes = bytes_.load(std::memory_order_relaxed);
    copy.retransmissions = retransmissions_.load(std::memory_order_relaxed);
    copy.started = started_.load(std::memory_order_relaxed);
    copy.ended = ended_.load(std::memory_order_relaxed);
    return copy;
}

// A copy is returned so the caller can walk it without holding the lock.
std::vector<sent_file_stu> CTransferProgress::SentFiles() const {
    std::lock_guard<std::mutex> lock(files_mutex_);
    return files_;
}

// A new run number invalidates older claims and receipt paths. Clearing the workers hides the
// earlier run's progress from Find, though pointers already handed out stay usable.
void CTransferProgressBoard::BeginRun(transmit_run_stu run) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++run_number_;
    run_ = std::move(run);
    receipt_claimed_ = false;
    receipt_path_.clear();
    workers_.clear();
    write_failures_.Clear();
}

// The worker is made outside the lock. A second Register for the same MAC replaces the first.
std::shared_ptr<CTransferProgress> CTransferProgressBoard::Register(const std::string& mac_text,
                                                                    uint32_t transfers_planned) {
    auto progress = std::make_shared<CTransferProgress>(transfers_planned);
    std::lock_guard<std::mutex> lock(mutex_);
    workers_[mac_text] = progress;
    return progress;
}

std::shared_ptr<const CTransferProgress> CTransferProgressBoard::Find(
    const std::string& mac_text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = workers_.find(mac_text);
    return found == workers_.end() ? nullptr : found->second;
}

// This is the same lookup as Find, but it returns a worker that can be changed.
std::shared_ptr<CTransferProgress> CTransferProgressBoard::FindForReports(
    const std::string& mac_text) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = workers_.find(mac_text);
    return found == workers_.end() ? nullptr : found->second;
}

bool CTransferProgressBoard::Read(const std::string& mac_text,
                                  transfer_progress_stu* progress) const {
    std::shared_ptr<const CTransferProgress> found = Find(mac_text);
    if (!found) {
        return false;
    }
    *progress = found->Snapshot();
    return true;
}

uint64_t CTransferProgressBoard::RunNumber() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return run_number_;
}

transmit_run_stu CTransferProgressBoard::Run() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return run_;
}

std::string CTransferProgressBoard::ReceiptPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receipt_path_;
}

bool CTransferProgressBoard::ClaimReceipt(uint64_t run_number) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero means no run has begun. A stale number (a newer run began) or an earlier claim is
    // refused, so each run is claimed at most once.
    if (run_number == 0 || run_number != run_number_ || receipt_claimed_) {
        return false;
    }
    receipt_claimed_ = true;
    return true;
}

void CTransferProgressBoard::SetReceiptPath(uint64_t run_number, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A path for a run that is no longer current is ignored.
    if (run_number == run_number_) {
        receipt_path_ = path;
    }
}

}  // namespace plindar
