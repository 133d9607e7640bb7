// Waits of a command-line run that a stop signal ends.
#include "cli/cli_signals.h"

#include <poll.h>

namespace plindar {

int CCliSignals::WaitFor(std::chrono::milliseconds limit) {
    // When there is no descriptor, this returns at once instead of waiting out the limit.
    if (Received() != 0 || signals_.Fd() < 0) {
        return Received();
    }
    pollfd waiting{signals_.Fd(), POLLIN, 0};
    // The result of poll is ignored. Timeout, error and interruption all end in the same check of
    // Received().
    poll(&waiting, 1, static_cast<int>(limit.count()));
    return Received();
}

int CCliSignals::WaitUntil(const CClock& clock, CClock::time_point deadline) {
    if (Received() != 0) {
        return Received();
    }
    if (signals_.Fd() < 0) {
        // Without a descriptor, the whole wait is slept out and a signal is seen only afterwards.
        clock.SleepUntil(deadline);
        return Received();
    }
    clock.WaitReadable(signals_.Fd(), deadline);
    return Received();
}

}  // namespace plindar
