// SIGTERM, SIGINT and SIGHUP end the window through its normal shutdown (workers
// joined, store closed) instead of killing it mid-write.
#pragma once

#include "records/stop_signals.h"

class QObject;

namespace plindar {

// Quits the application's event loop when one of `stop_signals` (already blocked)
// arrives; `stop_signals` keeps the first one and must outlive `context`, which owns the
// notifier.
void QuitOnTerminationSignals(CStopSignals* stop_signals, QObject* context);

}  // namespace plindar
