// GLib log messages into the diagnostic log.
#include "content/glib_messages.h"

#include <glib.h>

#include <mutex>

#include "records/diagnostic_log.h"

namespace plindar {

namespace {

// Levels GLib's own default handler shows only when G_MESSAGES_DEBUG asks for them.
constexpr int kQuietLevels = G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG;
constexpr int kErrorLevels = G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING;

void WriteGlibMessage(const gchar* domain, GLogLevelFlags level, const gchar* message,
                      gpointer /*unused*/) {
    if ((level & kQuietLevels) != 0) {
        return;
    }
    WRITE_DIAGNOSTIC((level & kErrorLevels) != 0 ? DIAGNOSTIC_ERROR : DIAGNOSTIC_INFO, "%s: %s",
                     domain != nullptr ? domain : "GLib", message != nullptr ? message : "");
}

}  // namespace

void RouteGlibMessagesToDiagnosticLog() {
    // A damaged workbook makes libgsf report through g_log() (CRITICAL lines such
    // as "ole_seek_block: assertion ... failed") before the call returns the error
    // the operator is shown; the default handler would print them between the
    // command's own lines or on the window's terminal. The default handler, not a
    // structured writer: GLib aborts a process that sets a writer twice, while the
    // default handler can be replaced safely, and g_log() reaches it.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_default_handler(WriteGlibMessage, nullptr); });
}

}  // namespace plindar
