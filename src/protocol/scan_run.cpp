// A scan: start, then one check per tick until the count settles.
#include "protocol/scan_run.h"

#include <string_view>

#include "protocol/ac_transmit_manage.h"
#include "records/sql_management.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

constexpr char kLostFramesFormat[] =
    "The capture lost %s frames during the scan, so some devices may be missing. Please scan "
    "again.";
constexpr std::string_view kCountPlaceholder = "%s";

}  // namespace

std::string LostFramesText(uint64_t lost_frames) {
    std::string text = TranslateText(kLostFramesFormat);
    if (size_t at = text.find(kCountPlaceholder); at != std::string::npos) {
        text.replace(at, kCountPlaceholder.size(), std::to_string(lost_frames));
    }
    return text;
}

bool CScanRun::Start(Listener listener) {
    if (listener == Listener::kRestart && !manager_.Init()) {
        return false;
    }
    dropped_at_start_ = manager_.GetListenerDroppedFrames();
    manager_.ClearDevices();
    store_.DeleteAllDevices();
    manager_.SendDiscover();
    return true;
}

scan_tick_stu CScanRun::Tick() {
    scan_tick_stu tick;
    tick.device_count = store_.CountDevices();
    ScanStep step = completion_.OnTick(tick.device_count);
    tick.done = step == ScanStep::Done;
    if (tick.done) {
        tick.lost_frames = manager_.GetListenerDroppedFrames() - dropped_at_start_;
    }
    if (step == ScanStep::SendDiscover) {
        manager_.SendDiscover();
    }
    return tick;
}

}  // namespace plindar
