// plindar: the operator's window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/application_app.h"
#include "app/termination_signals.h"
#include "content/logo/logo_image.h"
#include "engine/engine_run.h"
#include "engine/run_options.h"
#include "records/program_version.h"

using namespace plindar;

int main(int argc, char** argv) {
    // Read before Qt starts, so --help and a bad option need no display.
    run_options_stu options;
    std::string error;
    if (!ParseWindowOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "plindar: %s\nTry 'plindar --help'.\n", error.c_str());
        return kWindowExitBadUsage;
    }
    if (options.help) {
        std::fputs(WindowUsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("plindar %s\n", kProgramVersion);
        return 0;
    }
    // Before Qt starts: what it says while starting goes to the diagnostic log in
    // the program folder, which must be the one --home names.
    NameProgramFolder(options.home);
    // Qt's own options are not taken on this command line (the environment, such
    // as QT_QPA_PLATFORM, sets them), so Qt sees the program name alone.
    int qt_argc = 1;
    // Without the descriptor the window still runs; a signal then ends it at once.
    CStopSignals stop_signals(TerminationSignalSet());
    stop_signals.Block();
    RouteQtMessagesToDiagnosticLog();
    CApplicationApp app(qt_argc, argv);
    QuitOnTerminationSignals(&stop_signals, &app);
    const int result = app.InitInstance(options);
    // A shell tells a window a signal ended from one that ended by itself.
    const int received = stop_signals.Received();
    return received != 0 ? ExitStatusForSignal(received) : result;
}
