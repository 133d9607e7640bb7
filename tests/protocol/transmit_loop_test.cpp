// The transmit loop's parts: its timer heap, the chunk budget it counts, the
// batched send of the link, and how the loop copes with sends that fail.
#include "protocol/transmit_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "protocol/deadline_heap.h"
#include "protocol/transmit_unit.h"
#include "protocol/transmit_workers.h"
#include "transmit_test_fixture.h"
#include "wrapped_link.h"

namespace plindar {
namespace {

using std::chrono::milliseconds;
using ::testing::AnyOf;
using time_point = CClock::time_point;

// Random schedules, moves (earlier and later) and cancels against a reference
// that keeps every queued entry's deadline; every pop must give an entry whose
// deadline is the smallest queued and not after the time asked.
TEST(DeadlineHeapTest, PopsInDeadlineOrderThroughMovesAndCancels) {
    constexpr size_t kEntries = 200;
    constexpr int kSteps = 20000;
    std::mt19937 random(22);
    std::vector<timer_entry> entries(kEntries);
    std::map<timer_entry*, int> queued;  // entry -> deadline in ms
    CDeadlineHeap heap;
    const time_point origin{};
    int now = 0;
    for (int step = 0; step < kSteps; ++step) {
        timer_entry* entry = &entries[random() % kEntries];
        switch (random() % 4) {
            case 0:
            case 1: {
                const int at = now + static_cast<int>(random() % 1000);
                heap.Schedule(entry, origin + milliseconds(at));
                queued[entry] = at;
                break;
            }
            case 2:
                heap.Cancel(entry);
                queued.erase(entry);
                EXPECT_FALSE(entry->Queued());
                break;
            default: {
                now += static_cast<int>(random() % 50);
                while (timer_entry* due = heap.PopDue(origin + milliseconds(now))) {
                    ASSERT_EQ(queued.count(due), 1u);
                    const int at = queued[due];
                    EXPECT_LE(at, now);
                    for (const auto& [other, other_at] : queued) {
                        EXPECT_LE(at, other_at);
                    }
                    queued.erase(due);
                    EXPECT_FALSE(due->Queued());
                }
                break;
            }
        }
        ASSERT_EQ(heap.Size(), queued.size());
    }
    // Whatever is left comes out in order, and only once its time has come.
    int last = -1;
    if (!heap.Empty()) {
        EXPECT_EQ(heap.PopDue(heap.Earliest() - milliseconds(1)), nullptr);
    }
    while (timer_entry* due = heap.PopDue(time_point::max())) {
        EXPECT_GE(queued[due], last);
        last = queued[due];
        queued.erase(due);
    }
    EXPECT_TRUE(queued.empty());
}

// A silent device: a resend at each whole second of silence, several marks
// passed at once make one resend, and the budget ends at 5 s.
TEST(ChunkBudgetTest, SilenceResendsAtEachSecondAndFailsAtFive) {
    const time_point start{std::chrono::hours(1)};
    CChunkBudget budget;
    budget.Begin(start);
    EXPECT_EQ(budget.NextDeadline(), start + milliseconds(1000));
    const struct {
        int at_ms;
        ChunkVerdict verdict;
        int next_deadline_ms;
    } steps[] = {
        {0, ChunkVerdict::Wait, 1000},      {999, ChunkVerdict::Wait, 1000},
        {1000, ChunkVerdict::Resend, 2000}, {1500, ChunkVerdict::Wait, 2000},
        {3200, ChunkVerdict::Resend, 4000},  // marks 2 and 3 passed unseen: one resend
        {3999, ChunkVerdict::Wait, 4000},   {4000, ChunkVerdict::Resend, 5000},
        {4999, ChunkVerdict::Wait, 5000},   {5000, ChunkVerdict::Fail, 5000},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(budget.Silence(start + milliseconds(step.at_ms)), step.verdict) << step.at_ms;
        EXPECT_EQ(budget.NextDeadline(), start + milliseconds(step.next_deadline_ms)) << step.at_ms;
    }
    // Begin starts the count again for the next chunk.
    budget.Begin(start + milliseconds(5000));
    EXPECT_EQ(budget.Silence(start + milliseconds(5999)), ChunkVerdict::Wait);
    EXPECT_EQ(budget.Silence(start + milliseconds(6000)), ChunkVerdict::Resend);
}

TEST(ChunkBudgetTest, ForeignFramesResendEveryTwentyThousandAndFailAtAHundredThousand) {
    CChunkBudget budget;
    budget.Begin(time_point{});
    std::vector<uint64_t> resends;
    uint64_t failed_at = 0;
    for (uint64_t frame = 1; frame <= 200000 && failed_at == 0; ++frame) {
        switch (budget.ForeignFrame()) {
            case ChunkVerdict::Resend:
                resends.push_back(frame);
                break;
            case ChunkVerdict::Fail:
                failed_at = frame;
                break;
            case ChunkVerdict::Wait:
                break;
        }
    }
    EXPECT_EQ(resends, (std::vector<uint64_t>{20000, 40000, 60000, 80000}));
    EXPECT_EQ(failed_at, 100000u);
    EXPECT_EQ(budget.ForeignFrames(), 100000u);
}

// A handle that takes only a given number of frames, then fails every send.
class CLimitedSendHandle : public CLinkHandle {
public:
    explicit CLimitedSendHandle(size_t room) : room_(room) {}
    bool SetFilter(const std::string&) override { return true; }
    bool Send(const uint8_t* frame, size_t length) override {
        if (room_ == 0) {
            return false;
        }
        --room_;
        sent_.emplace_back(frame, frame + length);
        return true;
    }
    LinkReceive Receive(uint8_t*, size_t, size_t*, std::chrono::microseconds) override {
        return LinkReceive::Timeout;
    }
    void Interrupt() override {}
    void Wake() override {}
    std::string LastError() const override { return "full"; }

    size_t room_;
    std::vector<std::vector<uint8_t>> sent_;
};

TEST(LinkSendBatchTest, StopsAtTheFirstFrameThatFailsSoTheSentOnesAreAPrefix) {
    const uint8_t bytes[4][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    link_frame frames[4];
    for (size_t i = 0; i < 4; ++i) {
        frames[i] = {bytes[i], sizeof(bytes[i])};
    }
    const struct { size_t room, sent; } cases[] = {{0, 0}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        CLimitedSendHandle handle(c.room);
        EXPECT_EQ(handle.SendBatch(frames, 4), c.sent) << c.room;
        ASSERT_EQ(handle.sent_.size(), c.sent) << c.room;
        for (size_t i = 0; i < c.sent; ++i) {
            EXPECT_EQ(handle.sent_[i], std::vector<uint8_t>(bytes[i], bytes[i] + 3));
        }
    }
}

// Sends through the wrapped handle, but the first `failures` batches it is given
// fail as a whole, as a full device queue makes them.
class CFailingFirstBatches : public test::CWrappedLinkHandle {
public:
    CFailingFirstBatches(std::unique_ptr<CLinkHandle> inner, std::shared_ptr<std::atomic<int>> left)
        : CWrappedLinkHandle(std::move(inner)), left_(std::move(left)) {}
    size_t SendBatch(const link_frame* frames, size_t count) override {
        if (left_->fetch_sub(1) > 0) {
            return 0;
        }
        return Inner().SendBatch(frames, count);
    }

private:
    std::shared_ptr<std::atomic<int>> left_;
};
using CFailingFirstProvider =
    test::CWrappedLinkProvider<CFailingFirstBatches, std::shared_ptr<std::atomic<int>>>;

class TransmitLoopTest : public test::TransmitFixture {};

// A copy the link refused counts as a send error, not as a copy sent, and the
// chunk goes out again at its next resend mark: the transfer still succeeds.
TEST_F(TransmitLoopTest, AFailedSendIsCountedAndTheChunkGoesOutAtTheNextMark) {
    UseFastClock(kAnsweringClockRate);
    StartDevices(sim_device_options{});
    auto left = std::make_shared<std::atomic<int>>(1);
    manager_->SetLinkProvider(std::make_shared<CFailingFirstProvider>(network_->Provider(), left));
    transmit_job_stu job = Job(0, JOB_PARA);
    ASSERT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", Pattern(1500))));
    ASSERT_TRUE(Start(job));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Counters().send_errors.load(), 1u);
    EXPECT_EQ(Counters().retransmissions.load(), 1u);
    EXPECT_EQ(Counters().frames_sent.load(), 2u);  // the resent first chunk, the second
    EXPECT_EQ(Counters().transfers_succeeded.load(), 1u);
    EXPECT_EQ(Copies(0, FRAME_TYPE_PARA, 1), 1u);
    // The device's own report may already have replaced "Transmit finish".
    EXPECT_THAT(Row(0).para_status, AnyOf(STATUS_TRANSMIT_FINISH, STATUS_OPERATE_SUCCESS));
}

// Many jobs run on the adapter's loop, not on threads of their own, and a job
// started while the loop lingers after the last one reuses it.
TEST_F(TransmitLoopTest, EveryJobOfABatchRunsOnTheAdaptersLoop) {
    constexpr size_t kDevices = 64;
    sim_device_options options;
    options.count = kDevices;
    options.ack_delay = milliseconds(50);  // the jobs are still running when counted
    StartDevices(options);
    const std::string path = WriteFile("para.xml", Pattern(3000));
    for (size_t i = 0; i < kDevices; ++i) {
        transmit_job_stu job = Job(i, JOB_PARA);
        ASSERT_TRUE(SetJobText(job.para_path, path));
        ASSERT_TRUE(Start(job));
    }
    CTransmitWorkers& workers = manager_->GetTransmitWorkers();
    EXPECT_GT(workers.Running(), 0u);
    // The loop and its receive thread, whatever the number of jobs.
    EXPECT_LE(workers.EngineThreads(), 2u);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Counters().transfers_succeeded.load(), kDevices);
    for (size_t i = 0; i < kDevices; ++i) {
        EXPECT_THAT(Row(i).para_status, AnyOf(STATUS_TRANSMIT_FINISH, STATUS_OPERATE_SUCCESS)) << i;
    }
}

}  // namespace
}  // namespace plindar
