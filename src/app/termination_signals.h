// SIGTERM, SIGINT and SIGHUP end the window through its normal shutdown (workers
// joined, store closed) instead of killing it mid-write.
#pragma once

#include "ui/termination_signal_set.h"

class QObject;

namespace plindar {

// Blocks the three signals in the calling thread; threads started afterwards
// inherit the block, so call it in main before anything starts a thread. Returns a
// descriptor that becomes readable when one arrives, or -1.
int BlockTerminationSignals();

// Quits the application's event loop when `signal_fd` (from the call above) turns
// readable, keeping the first signal read in `*received` (which must outlive
// `context`). The notifier lives as long as `context`.
void QuitOnTerminationSignals(int signal_fd, QObject* context, int* received);

// The exit status of a window that ended with `result`: 128 plus the signal's number
// when a termination signal ended it (`received` not 0), as a shell expects of a
// program a signal ended, else `result`.
int ExitStatusAfterSignal(int received, int result);

// UnblockTerminationSignals, for programs started from the window, comes with the
// set from ui/termination_signal_set.h.

}  // namespace plindar
