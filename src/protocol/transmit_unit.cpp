// One device's job in the transmit loop, and its chunk budget.
#include "protocol/transmit_unit.h"

#include <cstring>

#include "protocol/transmit_engine.h"

namespace plindar {

namespace {

using budget = retransmit_budget;

// The span of silence between two resend marks; NextDeadline multiplies it by the number of the
// next mark, so each deadline falls on a mark boundary counted from the chunk's start.
constexpr auto kMarkSpan = budget::kPollInterval * budget::kPollsPerRetransmission;

}  // namespace

// Resets both counts as well as the start, so silence and foreign frames are counted afresh for
// each chunk.
void CChunkBudget::Begin(CClock::time_point now) {
    started_ = now;
    marks_ = 0;
    foreign_ = 0;
}

ChunkVerdict CChunkBudget::Silence(CClock::time_point now) {
    // A `now` at or before the start counts as zero polls. Failure is checked before marks, so
    // once the limit is reached, every later call returns Fail. Example: marks_ is 0 and the
    // silence covers two marks at once; marks becomes 2, one Resend is returned, and a later call
    // that still sees 2 returns Wait.
    const auto silent = std::chrono::duration_cast<std::chrono::microseconds>(now - started_);
    const uint64_t polls =
        silent.count() <= 0 ? 0 : static_cast<uint64_t>(silent / budget::kPollInterval);
    if (polls >= budget::kPollsBeforeFailure) {
        return ChunkVerdict::Fail;
    }
    const uint64_t marks = polls / budget::kPollsPerRetransmission;
    if (marks == marks_) {
        return ChunkVerdict::Wait;
    }
    marks_ = marks;
    return ChunkVerdict::Resend;
}

// Counted apart from the silence: a Resend comes at every kPollsPerRetransmission-th foreign
// frame. The Fail check comes first, so the frame that reaches the limit fails rather than
// resends.
ChunkVerdict CChunkBudget::ForeignFrame() {
    ++foreign_;
    if (foreign_ >= budget::kPollsBeforeFailure) {
        return ChunkVerdict::Fail;
    }
    return foreign_ % budget::kPollsPerRetransmission == 0 ? ChunkVerdict::Resend
                                                           : ChunkVerdict::Wait;
}

// After Silence has reported mark 2, this is the start plus three mark spans.
CClock::time_point CChunkBudget::NextDeadline() const {
    return started_ + std::chrono::duration_cast<CClock::duration>(
                          kMarkSpan * static_cast<int64_t>(marks_ + 1));
}

std::unique_ptr<transmit_unit_stu> MakeTransmitUnit(const transmit_job_stu& job,
                                                    std::shared_ptr<CTransferProgress> progress) {
    auto unit = std::make_unique<transmit_unit_stu>();
    unit->job = job;
    unit->progress = std::move(progress);
    // The unit keeps its own copy of the job and of the destination's kMacLength bytes, so it does
    // not depend on the caller's record.
    std::memcpy(unit->device.data(), job.destination, kMacLength);
    unit->key = RoutedMacKey(job.destination);
    unit->mac_text = FormatMacText(job.destination);
    unit->operations = OperationsOfJob(job.kind);
    // The frame is zeroed first, so bytes that CopyJobHeader leaves unwritten go out as zero.
    std::memset(&unit->frame, 0, sizeof(unit->frame));
    CopyJobHeader(job, &unit->frame);
    return unit;
}

// The bytes are packed with the first one most significant: 01:02:03:04:05:06 gives
// 0x010203040506.
uint64_t RoutedMacKey(const uint8_t* mac) {
    uint64_t key = 0;
    for (size_t i = 0; i < kMacLength; ++i) {
        key = (key << 8) | mac[i];
    }
    return key;
}

}  // namespace plindar
