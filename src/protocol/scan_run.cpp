// A scan: start, then one check per tick until the count settles.
#include "protocol/scan_run.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "protocol/ac_transmit_manage.h"
#include "records/sql_management.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

// Each "%s" is replaced after translation, so a translated text must keep its placeholders in the
// order the values are given.
constexpr char kLostFramesFormat[] =
    "The capture lost %s frames during the scan, so some devices may be missing. Please scan "
    "again.";
constexpr std::string_view kCountPlaceholder = "%s";
constexpr char kScanCutFormat[] =
    "The scan was stopped at its limit of %s seconds before the number of devices settled; %s "
    "devices answered, and more may be there.";
constexpr char kSharedMacFormat[] =
    "Two devices answered with the MAC %s and different information; content sent to it reaches "
    "only one of them.";

// The translated `format` with each "%s" replaced by the next of `values`.
std::string FillIn(const char* format, std::initializer_list<std::string> values) {
    // The text is translated before substitution, so counts and MACs are never looked up as text.
    std::string text = TranslateText(format);
    size_t from = 0;
    for (const std::string& value : values) {
        // The search resumes after the inserted value, so a value that itself contains "%s" is not
        // filled again. Values beyond the placeholders are dropped, and placeholders beyond the
        // values stay as "%s". Example: the cut format with {"30", "12"} reads "limit of 30
        // seconds … 12 devices answered".
        size_t at = text.find(kCountPlaceholder, from);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, kCountPlaceholder.size(), value);
        from = at + value.size();
    }
    return text;
}

}  // namespace

std::string ScanCutText(int seconds, int devices) {
    return FillIn(kScanCutFormat, {std::to_string(seconds), std::to_string(devices)});
}

std::string SharedMacText(const std::string& mac) {
    return FillIn(kSharedMacFormat, {mac});
}

std::string ScanOutcomeText(const scan_tick_stu& tick) {
    std::string text;
    // Lines are joined by newlines with none before the first. The order is lost frames, cut,
    // shared MACs, then the store failure.
    auto add = [&text](const std::string& line) { text += (text.empty() ? "" : "\n") + line; };
    if (tick.lost_frames > 0) {
        add(LostFramesText(tick.lost_frames));
    }
    if (tick.cut) {
        add(ScanCutText(tick.limit_seconds, tick.device_count));
    }
    for (const std::string& mac : tick.shared_macs) {
        add(SharedMacText(mac));
    }
    if (!tick.store_failure.empty()) {
        add(tick.store_failure);
    }
    return text;
}

// limit_ is declared before completion_, so it is set before the tick limit is taken from it.
// Example: a 30 s limit with 1 s ticks allows 30 checks; a limit under one tick is raised to one
// check.
CScanRun::CScanRun(AcTransmitManage& manager, CSqlManagement& store)
    : manager_(manager),
      store_(store),
      clock_(manager.GetClock()),
      limit_(manager.GetScanLimit()),
      completion_(static_cast<int>(limit_ / kTickInterval)) {}

// The scan clock's one-second tick is mapped to real time and rounded to whole milliseconds.
std::chrono::milliseconds CScanRun::RealTickInterval() const {
    // At least a millisecond: a timer of zero would fire without pause.
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::round<std::chrono::milliseconds>(clock_->RealSpan(kTickInterval)));
}

std::string LostFramesText(uint64_t lost_frames) {
    std::string text = TranslateText(kLostFramesFormat);
    // Only the first "%s" is replaced; a translation without one is returned unchanged.
    if (size_t at = text.find(kCountPlaceholder); at != std::string::npos) {
        text.replace(at, kCountPlaceholder.size(), std::to_string(lost_frames));
    }
    return text;
}

bool CScanRun::Start(Listener listener) {
    // kKeep skips Init, so the running listener and its drop counter carry on.
    if (listener == Listener::kRestart && !manager_.Init()) {
        return false;
    }
    // The drop count is taken before the first discovery request, and Tick subtracts it, so only
    // the losses during this scan are reported.
    dropped_at_start_ = manager_.GetListenerDroppedFrames();
    manager_.ClearDevices();
    // A store that cannot be emptied does not stop the scan. The cause is kept for the last tick,
    // and Start still returns true.
    if (!store_.DeleteAllDevices()) {
        start_failure_ = "cannot write " + store_.GetDatabasePath() + ": " + store_.LastCause();
    }
    manager_.SendDiscover();
    return true;
}

scan_tick_stu CScanRun::Tick() {
    scan_tick_stu tick;
    tick.device_count = store_.CountDevices();
    ScanStep step = completion_.OnTick(tick.device_count);
    tick.done = step == ScanStep::Done;
    // The outcome fields are filled only on the tick that ends the scan.
    if (tick.done) {
        tick.lost_frames = manager_.GetListenerDroppedFrames() - dropped_at_start_;
        tick.cut = completion_.Cut();
        tick.limit_seconds = static_cast<int>(limit_.count());
        tick.shared_macs = manager_.GetSharedMacs();
        tick.store_failure =
            start_failure_.empty() ? manager_.GetScanStoreFailure() : start_failure_;
    }
    // The new request goes out after the check, on the ticks CScanCompletion chooses. A Done tick
    // never asks again.
    if (step == ScanStep::SendDiscover) {
        manager_.SendDiscover();
    }
    return tick;
}

}  // namespace plindar
