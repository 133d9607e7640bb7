// The engine's clocks: the real one keeps real time, a fast one shortens every
// wait on it by its rate, and neither wakes before its deadline.
#include "records/clock.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

namespace plindar {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using steady = std::chrono::steady_clock;

// Every fast clock here runs twenty times faster than real time, so a wait of two clock seconds
// takes about a tenth of a real second.
constexpr double kRate = 20;

TEST(ClockTest, SpansConvertByTheRateAndNeverBecomeNegative) {
    // The third case asks for a rate below one and expects rate 1 and real-time spans, so a fast
    // clock never runs slower than real time.
    const struct {
        std::shared_ptr<const CClock> clock;
        double rate;
    } cases[] = {{RealClock(), 1}, {MakeFastClock(kRate), kRate}, {MakeFastClock(0.25), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(c.clock->Rate(), c.rate);
        // At rate 20, two clock seconds are 2e9 / 20 = 100,000,000 ns. The bounds below accept
        // that value or one more.
        const auto real = c.clock->RealSpan(seconds(2));
        // A fast clock rounds up by a nanosecond so that a wait never ends early.
        EXPECT_GE(real.count(), static_cast<int64_t>(2e9 / c.rate));
        EXPECT_LE(real.count(), static_cast<int64_t>(2e9 / c.rate) + 1);
        // Negative and zero spans both come out as zero, so a deadline already past means no wait
        // at all.
        EXPECT_EQ(c.clock->RealSpan(seconds(-1)).count(), 0);
        EXPECT_EQ(c.clock->RealSpan(seconds(0)).count(), 0);
    }
}

// Each wait form ends at its deadline on the clock, not before it; on a fast clock
// a wait of two clock seconds lasts a small part of two real seconds.
TEST(ClockTest, WaitsEndAtTheirDeadlineOnTheClockAndAFastClockShortensThem) {
    std::mutex mutex;
    std::condition_variable never;
    // Nothing ever writes to this eventfd, so WaitReadable on it can only end at its deadline.
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    using wait_form =
        void (*)(const CClock&, CClock::time_point, int, std::mutex&, std::condition_variable&);
    // All three forms take the same arguments so that one loop can drive them; each form ignores
    // the arguments it does not use.
    const struct {
        const char* name;
        wait_form wait;
    } forms[] = {
        {"WaitReadable",
         [](const CClock& clock, CClock::time_point deadline, int fd, std::mutex&,
            std::condition_variable&) {
             EXPECT_EQ(clock.WaitReadable(fd, deadline), CClock::Wait::kDeadline);
         }},
        {"WaitUntil",
         [](const CClock& clock, CClock::time_point deadline, int, std::mutex& mutex,
            std::condition_variable& signal) {
             std::unique_lock<std::mutex> lock(mutex);
             // The predicate is never true, so a false result means the wait stopped at its
             // deadline.
             EXPECT_FALSE(clock.WaitUntil(lock, signal, deadline, [] { return false; }));
         }},
        {"SleepUntil", [](const CClock& clock, CClock::time_point deadline, int, std::mutex&,
                          std::condition_variable&) { clock.SleepUntil(deadline); }},
    };
    const std::shared_ptr<const CClock> fast = MakeFastClock(kRate);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // The deadline is taken from the fast clock itself, so reaching it is checked with
        // fast->Now(), not with steady time.
        const CClock::time_point deadline = fast->Now() + seconds(2);
        const steady::time_point started = steady::now();
        form.wait(*fast, deadline, fd, mutex, never);
        EXPECT_GE(fast->Now(), deadline);
        EXPECT_LT(steady::now() - started, seconds(2)) << "the fast clock did not shorten the wait";

        // This deadline is compared with steady_clock's now below, so the real clock's time points
        // share the steady clock's scale.
        const CClock::time_point real_deadline = RealClock()->Now() + milliseconds(30);
        form.wait(*RealClock(), real_deadline, fd, mutex, never);
        EXPECT_GE(steady::now(), real_deadline);
    }
    close(fd);
}

TEST(ClockTest, AWaitEndsWhenItsDescriptorOrConditionIsReadyFirst) {
    const std::shared_ptr<const CClock> fast = MakeFastClock(kRate);
    // An hour on the fast clock is three real minutes at rate 20. Both waits below must end long
    // before that, on readiness.
    const CClock::time_point far = fast->Now() + std::chrono::hours(1);

    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The write may land before or after the wait begins. Either way the counter is nonzero and
    // the wait must report kReady.
    std::thread writer([fd] {
        uint64_t one = 1;
        EXPECT_EQ(write(fd, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
    });
    EXPECT_EQ(fast->WaitReadable(fd, far), CClock::Wait::kReady);
    writer.join();
    close(fd);

    std::mutex mutex;
    std::condition_variable signal;
    bool ready = false;
    // ready is set under the mutex, so the predicate sees it either before the wait sleeps or
    // after the notify wakes it.
    std::thread notifier([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ready = true;
        signal.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(fast->WaitUntil(lock, signal, far, [&] { return ready; }));
    }
    notifier.join();
}

TEST(ClockTest, AFastClockNeverRunsBackwards) {
    const std::shared_ptr<const CClock> fast = MakeFastClock(kRate);
    CClock::time_point last = fast->Now();
    // Ten thousand reads in a row must never decrease, even though the fast clock scales real time
    // by its rate.
    for (int i = 0; i < 10000; ++i) {
        const CClock::time_point now = fast->Now();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace plindar
