// When a scan is over: checked once a second against the number of devices found.
#pragma once

namespace plindar {

enum class ScanStep {
    Continue,      // keep waiting
    SendDiscover,  // devices keep coming: ask again, then keep waiting
    Done,          // no new device in the last four checks
};

// A scan lasts at least four checks and goes on in steps of four while new
// devices keep answering; every twelfth check (a multiple of both 4 and 6) sends
// another discovery request for devices that missed the earlier ones. A segment
// where a new device answers every few seconds would keep it going for ever, so
// it is cut at a limit of checks however the count moves.
class CScanCompletion {
public:
    static constexpr int kSettleTicks = 4;
    static constexpr int kRediscoverTicks = 6;
    // The checks a scan may last unless told otherwise (one a second: 30 s).
    static constexpr int kDefaultMaxTicks = 30;

    explicit CScanCompletion(int max_ticks = kDefaultMaxTicks)
        : max_ticks_(max_ticks < 1 ? 1 : max_ticks) {}

    ScanStep OnTick(int device_count) {
        ++ticks_;
        if (ticks_ == 1) {
            last_count_ = device_count;
        }
        ScanStep step = ScanStep::Continue;
        if (ticks_ % kSettleTicks == 0) {
            if (device_count == last_count_) {
                return ScanStep::Done;
            }
            last_count_ = device_count;
            step = ticks_ % kRediscoverTicks == 0 ? ScanStep::SendDiscover : ScanStep::Continue;
        }
        if (ticks_ >= max_ticks_) {
            cut_ = true;
            return ScanStep::Done;
        }
        return step;
    }

    int Ticks() const { return ticks_; }
    // Whether the scan ended at its limit while devices were still coming.
    bool Cut() const { return cut_; }

private:
    int max_ticks_;
    int ticks_ = 0;
    int last_count_ = 0;
    bool cut_ = false;
};

}  // namespace plindar
