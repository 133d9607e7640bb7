// Transmit worker threads.
#include "protocol/transmit_workers.h"

#include <system_error>

#include "records/device_operation.h"
#include "records/diagnostic_log.h"

namespace plindar {

// counters_ and progress_ are declared before loops_, so they are already built when their
// addresses are handed to it. The loops report each job's end through LoopJobEnded.
CTransmitWorkers::CTransmitWorkers(CAdapterBinding* adapter, CSqlManagement* store,
                                   CReportRecorder* reports)
    : adapter_(adapter),
      store_(store),
      reports_(reports),
      loops_(transmit_loop_context{adapter, store, &counters_, reports, &progress_.WriteFailures(),
                                   [this] { LoopJobEnded(); }}) {}

CTransmitWorkers::~CTransmitWorkers() {
    StopAll();
}

bool CTransmitWorkers::Start(const transmit_job_stu& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Joins threads that finished earlier, so workers_ holds only live or finishing workers.
    ReapFinished();
    if (receive_path_ == TransmitReceivePath::EventLoop) {
        std::shared_ptr<CTransferProgress> progress = progress_.Register(
            FormatMacText(job.destination), static_cast<uint32_t>(OperationsOfJob(job.kind).count));
        // On this path the start is marked here; a thread worker marks its own start in
        // TransmitThreadProc.
        progress->MarkStarted();
        // Counted before the loop has it, so its end can never come first.
        ++running_;
        // The mutex is released before handing over, because a loop's job ending calls
        // LoopJobEnded, which takes this mutex.
        lock.unlock();
        if (loops_.Start(job, std::move(progress))) {
            return true;
        }
        // Undoes the count made above; the progress record stays registered and marked started.
        LoopJobEnded();
        return false;
    }
    auto slot = std::make_unique<worker>();
    worker* self = slot.get();
    // OwnHandle workers get no router. The other thread designs share router_, and only
    // SharedReceiveOwnSend sends on a handle of its own.
    self->router = receive_path_ == TransmitReceivePath::OwnHandle ? nullptr : &router_;
    self->own_sender = receive_path_ == TransmitReceivePath::SharedReceiveOwnSend;
    self->progress = progress_.Register(FormatMacText(job.destination),
                                        static_cast<uint32_t>(OperationsOfJob(job.kind).count));
    for (int attempt = 0; attempt < kThreadAttempts; ++attempt) {
        try {
            // The slot is stored and counted only once the thread exists. If all attempts throw,
            // the slot is dropped, but its progress record stays on the board.
            self->thread = std::thread(&CTransmitWorkers::TransmitThreadProc, this, self, job);
            workers_.push_back(std::move(slot));
            ++running_;
            return true;
        } catch (const std::system_error& error) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "create transmit thread fail (attempt %d): %s",
                             attempt + 1, error.what());
        }
    }
    return false;
}

// The job arrives by value, so the thread runs on its own copy. done and running_ change together
// under the mutex, and the notify wakes WaitAll.
void CTransmitWorkers::TransmitThreadProc(worker* self, transmit_job_stu job) {
    transmit_context context;
    context.adapter = adapter_;
    context.store = store_;
    context.control = &self->control;
    context.counters = &counters_;
    context.router = self->router;
    context.own_sender = self->own_sender;
    context.progress = self->progress.get();
    context.reports = reports_;
    context.write_failures = &progress_.WriteFailures();
    self->progress->MarkStarted();
    RunJob(job, context);
    self->progress->MarkEnded(self->control.StopRequested());
    std::lock_guard<std::mutex> lock(mutex_);
    self->done = true;
    --running_;
    finished_.notify_all();
}

void CTransmitWorkers::LoopJobEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    finished_.notify_all();
}

size_t CTransmitWorkers::EngineThreads() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes the loops' mutex while holding this one.
    return loops_.Threads() + workers_.size();
}

void CTransmitWorkers::ReapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        // done is set as the thread's last step, so the join returns promptly.
        if ((*it)->done) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void CTransmitWorkers::SetReceivePath(TransmitReceivePath path) {
    std::lock_guard<std::mutex> lock(mutex_);
    receive_path_ = path;
}

size_t CTransmitWorkers::Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool CTransmitWorkers::WaitAll(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void CTransmitWorkers::StopAll() {
    // Not under the mutex: the loops' jobs take it as they end.
    loops_.StopAll();
    std::list<std::unique_ptr<worker>> stopping;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : workers_) {
            slot->control.Stop();
        }
        // The swap empties workers_ under the lock, so a later ReapFinished cannot join these
        // threads a second time.
        stopping.swap(workers_);
    }
    // Joined outside the lock: a finishing worker takes it to mark itself done.
    for (auto& slot : stopping) {
        slot->thread.join();
    }
}

}  // namespace plindar
