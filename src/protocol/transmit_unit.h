// transmit_unit_stu, one device's job as the transmit loop drives it: the job
// record, the transfer and the chunk in flight, and the chunk's resend budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/deadline_heap.h"
#include "protocol/frame_format.h"
#include "protocol/sent_file_digest.h"
#include "protocol/transfer_progress.h"
#include "protocol/transmit_job.h"
#include "records/clock.h"
#include "records/device_operation.h"

namespace plindar {

// What the budget of the chunk in flight says after silence or a foreign frame.
enum class ChunkVerdict {
    Wait,    // keep waiting
    Resend,  // a resend is due
    Fail,    // the budget is spent: the transfer fails
};

// The resend budget of one chunk, counted as the thread-per-device engine counts
// it: the silence since the first copy, in 50-microsecond polls (a resend at every
// 20000, failure at 100000), and foreign frames one by one with the same limits.
class CChunkBudget {
public:
    // The chunk's first copy goes out at `now`.
    void Begin(CClock::time_point now);
    // Looks at the silence up to `now`: Resend once for every mark passed since the
    // last look (several marks passed at once still make one resend, as one poll
    // of the old engine would), Fail at the end of the budget.
    ChunkVerdict Silence(CClock::time_point now);
    ChunkVerdict ForeignFrame();
    // When Silence next has something to say.
    CClock::time_point NextDeadline() const;
    uint64_t ForeignFrames() const { return foreign_; }

private:
    CClock::time_point started_{};
    uint64_t marks_ = 0;  // resend marks passed so far
    uint64_t foreign_ = 0;
};

// Where a device's job stands in its loop.
enum class UnitPhase {
    Between,  // no transfer in flight: the next one starts (or the job ends)
    Opening,  // waiting to try the adapter again
    Sending,  // a chunk (or the command text) is in flight
};

struct transmit_unit_stu : timer_entry {
    transmit_job_stu job;
    std::shared_ptr<CTransferProgress> progress;
    mac_address device{};
    uint64_t key = 0;  // the device MAC as routed
    std::string mac_text;
    job_operations_stu operations{};
    size_t next_operation = 0;  // index into operations of the transfer to run next
    const device_operation_stu* operation = nullptr;  // of the transfer in flight

    UnitPhase phase = UnitPhase::Between;
    int open_attempts = 0;
    bool routed = false;           // in the loop's table of devices awaiting frames
    bool queued_for_send = false;  // its frame is in the batch not sent yet

    // The transfer in flight.
    bool is_file = false;
    std::string payload;  // the file path or the command text
    int fd = -1;
    uint64_t length = 0;    // measured once, when the file is opened
    uint64_t position = 0;  // bytes read so far
    uint32_t chunk_count = 0;
    size_t piece = 0;  // bytes of the chunk in flight
    uint16_t sequence = 0;
    CTransferDigest digest;    // of exactly the bytes sent, for the receipt
    bool shares_file = false;  // counted in the loop's files in flight

    // The chunk in flight.
    CChunkBudget budget;
    bool first_send = true;
    // What happened to this chunk, told to the diagnostic log if it fails.
    unsigned copies_sent = 0, send_failures = 0;

    transmit_frame_stu frame;
};

// A unit ready for its first transfer; `progress` is its record on the board.
std::unique_ptr<transmit_unit_stu> MakeTransmitUnit(const transmit_job_stu& job,
                                                    std::shared_ptr<CTransferProgress> progress);

// The key a device MAC is routed by.
uint64_t RoutedMacKey(const uint8_t* mac);

}  // namespace plindar
