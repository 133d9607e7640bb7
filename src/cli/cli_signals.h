// SIGINT and SIGTERM for the command line: received through a descriptor, so the
// waits of a run can end on them and the run shuts down in order.
#pragma once

#include <chrono>

#include "records/clock.h"
#include "records/stop_signals.h"

namespace plindar {

class CCliSignals {
public:
    // Blocks both signals in the calling thread, which every thread started later
    // inherits, and opens the descriptor they arrive on. Call before any thread.
    bool Block() { return signals_.Block(); }

    // The first signal received so far (SIGINT or SIGTERM), or 0; never waits.
    int Received() { return signals_.Received(); }
    // Waits up to `limit` for a signal; returns Received().
    int WaitFor(std::chrono::milliseconds limit);
    // Waits until `deadline` of `clock` for a signal; returns Received().
    int WaitUntil(const CClock& clock, CClock::time_point deadline);

private:
    CStopSignals signals_{SIGINT, SIGTERM};
};

}  // namespace plindar
