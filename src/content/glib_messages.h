// GLib's log messages (libgsf's and GObject's among them) sent to the diagnostic log.
#pragma once

namespace plindar {

// Sends every GLib log message of the process to the diagnostic log instead of
// stderr, from the first call on; later calls do nothing. The sheet reader calls
// it before it hands a file to libgsf, so both front ends get it.
void RouteGlibMessagesToDiagnosticLog();

}  // namespace plindar
