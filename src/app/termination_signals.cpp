// Termination signals read on the UI thread's event loop.
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace plindar {

void QuitOnTerminationSignals(CStopSignals* stop_signals, QObject* context) {
    if (stop_signals->Fd() < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(stop_signals->Fd(), QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop_signals] {
        stop_signals->Received();
        QCoreApplication::quit();
    });
}

}  // namespace plindar
