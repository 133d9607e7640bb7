// When a scan is over, and when it asks again.
#include "protocol/scan_completion.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace plindar {
namespace {

struct scan_outcome {
    int done_at = 0;  // tick at which the scan ended, 0 if it did not within the limit
    std::vector<int> rediscover_at;
    bool cut = false;
};

// Plays `limit` ticks against a completion that may last `max_ticks`.
scan_outcome Play(const std::function<int(int)>& count_at_tick, int limit = 60,
                  int max_ticks = 1000) {
    CScanCompletion completion(max_ticks);
    scan_outcome outcome;
    for (int tick = 1; tick <= limit; ++tick) {
        ScanStep step = completion.OnTick(count_at_tick(tick));
        if (step == ScanStep::SendDiscover) {
            outcome.rediscover_at.push_back(tick);
        }
        if (step == ScanStep::Done) {
            outcome.done_at = tick;
            break;
        }
    }
    outcome.cut = completion.Cut();
    return outcome;
}

TEST(ScanCompletion, EndsAtTheFirstMultipleOfFourWithoutANewDeviceAndAsksAgainEveryTwelve) {
    const struct {
        const char* name;
        std::function<int(int)> count;
        int done_at;
        std::vector<int> rediscover_at;
    } cases[] = {
        {"silent segment", [](int) { return 0; }, 4, {}},
        {"all answered at once", [](int) { return 40; }, 4, {}},
        {"answers until tick 9", [](int t) { return std::min(t, 9) * 10; }, 16, {12}},
        {"a new device every tick", [](int t) { return t; }, 0, {12, 24, 36, 48, 60}},
        {"one late device at tick 3", [](int t) { return t >= 3 ? 1 : 0; }, 8, {}},
    };
    for (const auto& c : cases) {
        scan_outcome outcome = Play(c.count);
        EXPECT_EQ(outcome.done_at, c.done_at) << c.name;
        EXPECT_EQ(outcome.rediscover_at, c.rediscover_at) << c.name;
    }
}

// A device answering every few seconds kept a scan going for minutes: it ends
// at its limit and says so, while a scan that settles first is not "cut".
TEST(ScanCompletion, EndsAtItsLimitWhileDevicesKeepComingAndSaysItWasCut) {
    const auto every_third = [](int t) { return t / 3; };
    const struct {
        const char* name;
        std::function<int(int)> count;
        int max_ticks;
        int done_at;
        bool cut;
    } cases[] = {
        {"a new device every 3 s, default limit", every_third, CScanCompletion::kDefaultMaxTicks,
         30, true},
        {"a new device every 3 s, limit 10", every_third, 10, 10, true},
        {"settled before the limit", [](int) { return 5; }, 30, 4, false},
        {"settles on the limit's own tick", [](int t) { return std::min(t, 3); }, 8, 8, false},
        {"a limit below one check still makes one", every_third, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scan_outcome outcome = Play(c.count, 200, c.max_ticks);
        EXPECT_EQ(outcome.done_at, c.done_at);
        EXPECT_EQ(outcome.cut, c.cut);
    }
    // Without a limit given, the default applies.
    CScanCompletion unlimited_looking;
    int ticks = 0;
    while (unlimited_looking.OnTick(++ticks * 10) != ScanStep::Done) {
    }
    EXPECT_EQ(ticks, 30);
}

}  // namespace
}  // namespace plindar
