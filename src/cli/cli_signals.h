// SIGINT and SIGTERM for the command line: received through a descriptor, so the
// waits of a run can end on them and the run shuts down in order.
#pragma once

#include <chrono>

#include "records/clock.h"

namespace plindar {

class CCliSignals {
public:
    CCliSignals() = default;
    ~CCliSignals();
    CCliSignals(const CCliSignals&) = delete;
    CCliSignals& operator=(const CCliSignals&) = delete;

    // Blocks both signals in the calling thread, which every thread started later
    // inherits, and opens the descriptor they arrive on. Call before any thread.
    bool Block();

    // The first signal received so far (SIGINT or SIGTERM), or 0; never waits.
    int Received();
    // Waits up to `limit` for a signal; returns Received().
    int WaitFor(std::chrono::milliseconds limit);
    // Waits until `deadline` of `clock` for a signal; returns Received().
    int WaitUntil(const CClock& clock, CClock::time_point deadline);

private:
    int fd_ = -1;
    int received_ = 0;
};

// The exit status of a run ended by `signal`: 128 plus its number, as a shell has it.
int ExitStatusForSignal(int signal);

}  // namespace plindar
