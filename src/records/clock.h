// The time the engine's protocol waits read: the real clock in the product, a
// faster one on a simulated segment whose tests do not measure real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace plindar {

// Every period of the protocol (scan ticks, resend schedule, the simulated
// devices' delays) is measured on a clock the engine is given rather than on
// std::chrono directly, so the same code runs at the product's pace on a real
// adapter and compressed on the in-process segment. Time points are on the
// clock's own scale; a wait converts the span left into the real time it lasts,
// so a deadline set from Now() is met on the same clock.
//
// How a caller gets a clock: from the link provider it runs on
// (`CLinkProvider::Clock()`, also `AcTransmitManage::GetClock()`), which is the
// real clock for a real adapter and the segment's clock for the simulated one.
class CClock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~CClock() = default;

    virtual time_point Now() const = 0;
    // How long `span` of this clock lasts in real time (never negative).
    virtual std::chrono::nanoseconds RealSpan(duration span) const = 0;
    // How many times faster than real time this clock runs (1 for the real one).
    virtual double Rate() const = 0;

    enum class Wait {
        kReady,     // the descriptor became readable
        kDeadline,  // the deadline passed first
        kFailed,    // the wait itself failed (errno says why)
    };
    // Waits until `fd` is readable or `deadline` of this clock has passed.
    Wait WaitReadable(int fd, time_point deadline) const;

    // Waits on `signal` until `ready()` holds or `deadline` of this clock has
    // passed; returns `ready()` as the condition variable's wait does.
    template <typename Predicate>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                   time_point deadline, Predicate ready) const {
        for (;;) {
            if (ready()) {
                return true;
            }
            const duration left = deadline - Now();
            if (left <= duration::zero()) {
                return false;
            }
            // One real wait for what is left; woken early, the loop looks again.
            signal.wait_for(lock, RealSpan(left));
        }
    }

    // Sleeps until `deadline` of this clock.
    void SleepUntil(time_point deadline) const;
};

// The product's clock: std::chrono::steady_clock, at its own pace.
std::shared_ptr<const CClock> RealClock();

// A clock that runs `rate` times faster than real time from the moment it is
// made (a rate below 1 is taken as 1). Only a simulated segment is given one.
std::shared_ptr<const CClock> MakeFastClock(double rate);

}  // namespace plindar
