// The running transmit jobs: driven by one event loop per adapter, or (kept for the
// benchmark's comparison) by a thread per device job; either way told to stop and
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
#include "protocol/transmit_loops.h"

namespace plindar {

// How jobs are driven and acknowledgements reach them. Only the benchmark and the
// tests choose: the thread-per-device designs stay so their figures can be printed
// beside the event loop's.
enum class TransmitReceivePath {
    EventLoop,             // one loop per adapter drives every job (the product's)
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

    // Starts the job on its own copy of the record: handed to its adapter's loop,
    // or on a thread of its own in the older designs. A failed thread creation is
    // tried again, 5 attempts in all. False when no thread could be made (the
    // device's status then stays "Operating").
    bool Start(const transmit_job_stu& job);

    // Jobs that have not finished yet.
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
    // Frames the shared receive paths (router or loops) got from a MAC no job waited for.
    uint64_t Unrouted() { return router_.Unrouted() + loops_.Unrouted(); }
    // Threads the engine runs for transfers now: the loops' and the workers'.
    size_t EngineThreads();
    CTransmitLoops& Loops() { return loops_; }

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
    // A loop's job has ended.
    void LoopJobEnded();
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
    // Declared before the mutex its jobs' ends take, and stopped in the destructor
    // before anything it reads goes.
    CTransmitLoops loops_;
    std::mutex mutex_;  // everything below
    std::condition_variable finished_;
    std::list<std::unique_ptr<worker>> workers_;
    size_t running_ = 0;
    TransmitReceivePath receive_path_ = TransmitReceivePath::EventLoop;
};

}  // namespace plindar
