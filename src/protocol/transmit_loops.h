// CTransmitLoops: the transmit loops of the adapters in use, one per adapter,
// made when a job first needs one and retired when it has been idle a moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/link.h"
#include "protocol/transfer_progress.h"
#include "protocol/transmit_job.h"
#include "protocol/transmit_loop.h"

namespace plindar {

class CTransmitLoops {
public:
    explicit CTransmitLoops(transmit_loop_context context);
    ~CTransmitLoops();  // StopAll()
    CTransmitLoops(const CTransmitLoops&) = delete;
    CTransmitLoops& operator=(const CTransmitLoops&) = delete;

    // Hands a job to the loop of the adapter in use; false when no loop thread
    // could be made (the job does not run).
    bool Start(const transmit_job_stu& job, std::shared_ptr<CTransferProgress> progress);
    // Every loop ends its jobs as stopped, closes its capture and is joined.
    void StopAll();

    // Frames the loops received from a MAC no job waited for.
    uint64_t Unrouted();
    // Threads all loops run now.
    size_t Threads();

    // For the loops: hands `unit` to the loop serving `link` and `device` (made
    // when there is none); false when the engine is stopping or no thread could be
    // made, and the unit stays with the caller.
    bool Dispatch(const std::shared_ptr<CLinkProvider>& link, const std::string& device,
                  std::unique_ptr<transmit_unit_stu>* unit);
    // For a loop with nothing to do: true when it may end (no job came meanwhile).
    bool Retire(CTransmitLoop* loop);

private:
    static constexpr int kThreadAttempts = 5;

    // Joins the loops that retired; called with the mutex held.
    void ReapRetiredLocked();

    const transmit_loop_context context_;
    std::mutex mutex_;  // everything below
    bool stopping_ = false;
    std::vector<std::unique_ptr<CTransmitLoop>> loops_;
    std::vector<std::unique_ptr<CTransmitLoop>> retired_;  // threads ending by themselves
    uint64_t unrouted_before_ = 0;                         // of loops gone
};

}  // namespace plindar
