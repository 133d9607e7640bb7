// CTransmitLoop: one adapter's event loop, which drives the transfers of every
// device sent to through that adapter. Its one thread waits on the adapter's
// shared capture until frames arrive, a job is added (the capture is woken) or the
// earliest resend deadline passes, takes the frames there are in a batch, then
// answers everything due with one batch of sends and one batch of status writes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "protocol/deadline_heap.h"
#include "protocol/frame_format.h"
#include "protocol/link.h"
#include "protocol/sent_file_digest.h"
#include "protocol/transmit_engine.h"
#include "protocol/transmit_unit.h"
#include "records/sql_management.h"

namespace plindar {

class CAdapterBinding;
class CReportRecorder;
class CTransmitLoops;
class CWriteFailures;

// What the loops need from the workers that own them; everything outlives them.
struct transmit_loop_context {
    CAdapterBinding* adapter = nullptr;
    CSqlManagement* store = nullptr;  // may be null in tests
    transmit_counters* counters = nullptr;
    CReportRecorder* reports = nullptr;        // may be null
    CWriteFailures* write_failures = nullptr;  // may be null
    // Called once per job when it has ended (its statuses written), from a loop
    // thread that holds no lock.
    std::function<void()> job_ended;
};

class CTransmitLoop {
public:
    CTransmitLoop(CTransmitLoops* owner, const transmit_loop_context& context,
                  std::shared_ptr<CLinkProvider> link, std::string device);
    ~CTransmitLoop();  // Join()
    CTransmitLoop(const CTransmitLoop&) = delete;
    CTransmitLoop& operator=(const CTransmitLoop&) = delete;

    // False when no thread could be made.
    bool StartThread();
    bool Serves(const std::shared_ptr<CLinkProvider>& link, const std::string& device) const {
        return link == link_ && device == device_;
    }
    // Hands a job over; false (the unit left with the caller) when the loop has
    // retired. Called with the owner's lock held.
    bool Add(std::unique_ptr<transmit_unit_stu>* unit);
    // Retires the loop when it has nothing to do; called with the owner's lock held.
    bool RetireIfIdle();
    // Every job ends as stopped, the capture closes and the threads end.
    void RequestStop();
    void Join();

    uint64_t Unrouted() const { return unrouted_.load(std::memory_order_relaxed); }
    // Threads the loop runs now: its own, or none once it has ended.
    size_t Threads() const { return threads_.load(std::memory_order_relaxed); }

private:
    // A received frame, cut to one protocol frame.
    struct inbox_frame {
        size_t length = 0;
        uint8_t bytes[kFrameSize];
    };
    // A transfer whose status is written with the next batch.
    struct ended_transfer {
        std::shared_ptr<CTransferProgress> progress;
        const device_operation_stu* operation = nullptr;
        std::string mac_text;
        bool acknowledged = false;
    };

    void Run();
    // Waits on the capture until `deadline` for the first frame, then takes what is
    // there already, up to the size of `frames`; returns how many it took.
    size_t ReceiveBatch(CClock::time_point deadline, std::vector<inbox_frame>* frames);
    // Ends the loop's wait on its capture, if it waits there; with mutex_ held.
    void WakeLocked();
    // A job to adopt or a stop to obey; with mutex_ held.
    bool HasWorkLocked() const { return stop_ || !arrivals_.empty(); }
    void Cycle(std::vector<std::unique_ptr<transmit_unit_stu>>* arrivals,
               std::span<const inbox_frame> frames);
    void StopUnits(std::vector<std::unique_ptr<transmit_unit_stu>>* arrivals);

    bool EnsureLink();
    void CloseLink();

    void Adopt(std::unique_ptr<transmit_unit_stu> unit);
    void BeginNextTransfer(transmit_unit_stu* unit);
    void TryOpen(transmit_unit_stu* unit);
    void StartContent(transmit_unit_stu* unit);
    void NextChunk(transmit_unit_stu* unit);
    void StartChunk(transmit_unit_stu* unit);
    void QueueSend(transmit_unit_stu* unit);
    void OnFrame(transmit_unit_stu* unit, const inbox_frame& received);
    void OnDeadline(transmit_unit_stu* unit);
    void EndTransfer(transmit_unit_stu* unit, bool acknowledged);
    void CloseFile(transmit_unit_stu* unit);
    void ReportChunkFailure(const transmit_unit_stu& unit) const;
    void Route(transmit_unit_stu* unit);
    void Unroute(transmit_unit_stu* unit);

    void FlushSends();
    // Writes the batch of statuses, settles held reports and moves the units whose
    // transfers ended on to their next one; until nothing is left to write.
    void FlushTransitions();
    void EndJob(transmit_unit_stu* unit);

    CTransmitLoops* const owner_;
    const transmit_loop_context& context_;
    const std::shared_ptr<CLinkProvider> link_;
    const std::string device_;
    const std::shared_ptr<const CClock> clock_;

    std::atomic<uint64_t> unrouted_{0};
    std::atomic<size_t> threads_{0};
    std::thread thread_;

    std::mutex mutex_;              // the members up to handle_
    std::condition_variable wake_;  // the loop's wait while its capture is closed
    std::vector<std::unique_ptr<transmit_unit_stu>> arrivals_;
    bool stop_ = false;
    bool retired_ = false;
    // The capture the loop waits on while it is open, for Add and RequestStop to
    // wake; the loop thread sets and clears it.
    CLinkHandle* waiting_on_ = nullptr;

    // The loop thread's own; nobody else touches them.
    std::unique_ptr<CLinkHandle> handle_;
    uint64_t cycle_ = 0;
    uint64_t failed_open_cycle_ = 0;  // the cycle of the last failed open, 0 when none
    std::string open_error_;
    CDeadlineHeap timers_;
    CSentFileDigests files_;
    std::unordered_map<transmit_unit_stu*, std::unique_ptr<transmit_unit_stu>> units_;
    std::unordered_map<uint64_t, std::vector<transmit_unit_stu*>> routes_;
    std::vector<link_frame> sends_;
    std::vector<transmit_unit_stu*> senders_;
    std::vector<transmit_status_stu> statuses_;
    std::vector<ended_transfer> ended_;
    std::vector<transmit_unit_stu*> between_;  // transfers ended, the next not begun
};

}  // namespace plindar
