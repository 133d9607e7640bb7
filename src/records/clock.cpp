// The real clock and the simulated segment's faster one.
#include "records/clock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace plindar {

namespace {

using steady = std::chrono::steady_clock;

// A single ppoll never waits longer than this, so a span converted from a far
// deadline cannot overflow a timespec; the callers' loops wait again.
constexpr std::chrono::hours kLongestSingleWait{24};

class CRealClock final : public CClock {
public:
    time_point Now() const override { return steady::now(); }
    std::chrono::nanoseconds RealSpan(duration span) const override {
        return span < duration::zero() ? std::chrono::nanoseconds(0)
                                       : std::chrono::duration_cast<std::chrono::nanoseconds>(span);
    }
    double Rate() const override { return 1.0; }
};

// Time on this clock is its start plus the real time since, times the rate: it
// never runs backwards, and a wait lasts the span left divided by the rate.
class CFastClock final : public CClock {
public:
    explicit CFastClock(double rate) : rate_(rate < 1.0 ? 1.0 : rate), origin_(steady::now()) {}

    time_point Now() const override {
        const auto real = std::chrono::duration<double, std::nano>(steady::now() - origin_);
        return origin_ + std::chrono::duration_cast<duration>(real * rate_);
    }
    std::chrono::nanoseconds RealSpan(duration span) const override {
        if (span <= duration::zero()) {
            return std::chrono::nanoseconds(0);
        }
        const auto real = std::chrono::duration<double, std::nano>(span) / rate_;
        // Rounded up: a wait that ends early would only look again.
        return std::chrono::nanoseconds(static_cast<int64_t>(real.count()) + 1);
    }
    double Rate() const override { return rate_; }

private:
    const double rate_;
    const steady::time_point origin_;
};

}  // namespace

CClock::Wait CClock::WaitReadable(int fd, time_point deadline) const {
    for (;;) {
        const duration left = deadline - Now();
        if (left <= duration::zero()) {
            return Wait::kDeadline;
        }
        const std::chrono::nanoseconds real =
            std::min<std::chrono::nanoseconds>(RealSpan(left), kLongestSingleWait);
        timespec span{static_cast<time_t>(real.count() / 1000000000),
                      static_cast<long>(real.count() % 1000000000)};
        pollfd wait{fd, POLLIN, 0};
        const int ready = ppoll(&wait, 1, &span, nullptr);
        if (ready > 0) {
            return Wait::kReady;
        }
        if (ready < 0 && errno != EINTR) {
            return Wait::kFailed;
        }
    }
}

void CClock::SleepUntil(time_point deadline) const {
    for (duration left = deadline - Now(); left > duration::zero(); left = deadline - Now()) {
        std::this_thread::sleep_for(RealSpan(left));
    }
}

std::shared_ptr<const CClock> RealClock() {
    static const std::shared_ptr<const CClock> clock = std::make_shared<CRealClock>();
    return clock;
}

std::shared_ptr<const CClock> MakeFastClock(double rate) {
    return std::make_shared<CFastClock>(rate);
}

}  // namespace plindar
