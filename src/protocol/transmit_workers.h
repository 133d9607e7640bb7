// The running transmit workers: one thread per device job, each told to stop and
// joined at shutdown rather than abandoned.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "protocol/ack_router.h"
#include "protocol/transfer_progress.h"
#include "protocol/transmit_engine.h"
#include "protocol/transmit_job.h"

namespace plindar {

// How acknowledgements reach the workers. Only the benchmark chooses: it keeps
// the own-handle design to print its figures beside the shared path's.
enum class TransmitReceivePath {
    SharedByAdapter,       // one handle per adapter, frames routed by source MAC
    SharedReceiveOwnSend,  // routed as above, but each transfer sends on a handle of its own
    OwnHandle,             // a capture handle per transfer, filtered on its device
};

class CTransmitWorkers {
public:
    // Workers open the adapter `adapter` is bound to, write statuses to `store`
    // (may be null) and hand reports that came during a transfer to `reports`
    // (may be null); all must outlive the workers.
    CTransmitWorkers(CAdapterBinding* adapter, CSqlManagement* store,
                     CReportRecorder* reports = nullptr);
    ~CTransmitWorkers();
    CTransmitWorkers(const CTransmitWorkers&) = delete;
    CTransmitWorkers& operator=(const CTransmitWorkers&) = delete;

    // Starts a worker on its own copy of the job; a failed thread creation is tried
    // again, 5 attempts in all. False when no thread could be made (the device's
    // status then stays "Operating").
    bool Start(const transmit_job_stu& job);

    // Workers that have not finished yet.
    size_t Running();
    // Waits until every worker has finished or the limit passes; true when all did.
    bool WaitAll(std::chrono::milliseconds limit);
    // Tells every worker to stop, wakes it and joins it.
    void StopAll();

    transmit_counters& Counters() { return counters_; }
    // What each worker of the current apply run has acknowledged.
    CTransferProgressBoard& Progress() { return progress_; }
    // Applies to workers started afterwards.
    void SetReceivePath(TransmitReceivePath path);
    CAckRouter& Router() { return router_; }

private:
    struct worker {
        std::thread thread;
        CTransmitControl control;
        std::shared_ptr<CTransferProgress> progress;
        bool done = false;             // guarded by the registry's mutex
        CAckRouter* router = nullptr;  // fixed before the thread starts
        bool own_sender = false;
    };

    void TransmitThreadProc(worker* self, transmit_job_stu job);
    // Joins the threads of finished workers; called with the mutex held.
    void ReapFinished();

    static constexpr int kThreadAttempts = 5;

    CAdapterBinding* adapter_;
    CSqlManagement* store_;
    CReportRecorder* reports_;
    transmit_counters counters_;
    CTransferProgressBoard progress_;
    // Declared before the workers so that it outlives them.
    CAckRouter router_;
    std::mutex mutex_;  // everything below
    std::condition_variable finished_;
    std::list<std::unique_ptr<worker>> workers_;
    size_t running_ = 0;
    TransmitReceivePath receive_path_ = TransmitReceivePath::SharedByAdapter;
};

}  // namespace plindar
