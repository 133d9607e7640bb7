// One scan of the segment, driven by a once-a-second tick: the command line's sleep
// loop and the adapter page's timer call the same Tick, so both end a scan alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/scan_completion.h"
#include "records/clock.h"

namespace plindar {

class AcTransmitManage;
class CSqlManagement;

struct scan_tick_stu {
    int device_count = 0;
    bool done = false;
    // Once done: frames the listener's capture threw away during the scan. Any
    // of them may have been an answer, so the list may be short; scan again.
    uint64_t lost_frames = 0;
    // Once done: the scan reached its time limit (`limit_seconds`) while devices
    // kept answering.
    bool cut = false;
    int limit_seconds = 0;
    // Once done: MACs that answered twice with different device information.
    std::vector<std::string> shared_macs;
    // Once done: why the store could not take the devices found ("cannot write
    // PATH: CAUSE"); the list is then short. Empty when it could.
    std::string store_failure;
};

// What the operator is told after a scan whose capture lost `lost_frames` frames
// (translated).
std::string LostFramesText(uint64_t lost_frames);

// What the operator is told after a scan cut at its limit of `seconds` with
// `devices` answered so far (translated).
std::string ScanCutText(int seconds, int devices);
// What the operator is told of a MAC two devices answered from (translated).
std::string SharedMacText(const std::string& mac);
// Everything the operator is told after a finished scan: lost frames, a cut, MACs
// two devices share, one line each; empty when the scan ended cleanly.
std::string ScanOutcomeText(const scan_tick_stu& tick);

class CScanRun {
public:
    // How often Tick is due, on the scan's clock.
    static constexpr std::chrono::seconds kTickInterval{1};

    // The scan lasts at most the manager's scan limit; it is timed on the clock of
    // the manager's link at construction.
    CScanRun(AcTransmitManage& manager, CSqlManagement& store);

    // The clock whose kTickInterval the caller waits between ticks.
    const CClock& Clock() const { return *clock_; }
    // kTickInterval in real time, for a caller's timer that cannot wait on the clock.
    std::chrono::milliseconds RealTickInterval() const;

    enum class Listener {
        kRestart,  // a new adapter choice: the listener starts over on it
        kKeep,     // a rescan of the same segment: the running listener stays
    };

    // Starts the listener on the adapter in use (unless kept), empties the device
    // table and the results store and broadcasts the first discovery request.
    // False when the listener could not start (the reason is in the diagnostic log).
    bool Start(Listener listener = Listener::kRestart);

    // One check of the number of devices found; asks again when devices keep
    // coming. After `done` the scan is over and Tick must not be called again.
    scan_tick_stu Tick();

private:
    AcTransmitManage& manager_;
    CSqlManagement& store_;
    const std::shared_ptr<const CClock> clock_;
    const std::chrono::seconds limit_;
    CScanCompletion completion_;
    uint64_t dropped_at_start_ = 0;
    std::string start_failure_;  // the store could not be emptied at Start
};

}  // namespace plindar
