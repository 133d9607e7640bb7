// plindar-cli: the headless front end.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "content/logo/logo_image.h"
#include "records/language.h"
#include "records/program_folder.h"
#include "records/program_folder_lock.h"
#include "records/program_version.h"

using namespace plindar;

namespace {

int RunCommand(cli_session* session) {
    if (session->options.command == "adapters") {
        return RunAdaptersCommand(session);
    }
    if (session->options.command == "scan") {
        return RunScanCommand(session);
    }
    const std::string& command = session->options.command;
    if (command == "sheet" || command == "check" || command == "customize") {
        return RunCustomizeCommand(session);
    }
    if (command == "verify") {
        return RunVerifyCommand(session);
    }
    return RunApplyCommand(session);
}

}  // namespace

int main(int argc, char** argv) {
    cli_session session;
    std::string error;
    if (!ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), &session.options,
                         &error)) {
        std::cerr << "plindar-cli: " << error << "\nTry 'plindar-cli --help'.\n";
        return EXIT_BAD_USAGE;
    }
    if (session.options.help) {
        std::cout << CliUsageText();
        return EXIT_OK;
    }
    if (session.options.version) {
        std::cout << "plindar-cli " << kProgramVersion << "\n";
        return EXIT_OK;
    }
    // Decoder warnings about a hostile image belong in the log, not between the
    // command's own lines; the log is in the folder --home names.
    NameProgramFolder(session.options.home);
    RouteQtMessagesToDiagnosticLog();

    // Must happen before anything asks for the program folder. A folder that cannot
    // hold the store and the logs is named before anything is scanned or written,
    // whether --home, PLINDAR_HOME or the program's place chose it.
    std::vector<std::string> resource_problems;
    if (std::string refused = UseProgramFolder(session.options.home, &resource_problems);
        !refused.empty()) {
        std::cerr << "plindar-cli: " << TerminalSafe(refused) << "\n";
        return EXIT_BAD_USAGE;
    }
    for (const std::string& problem : resource_problems) {
        std::cerr << "plindar-cli: " << TerminalSafe(problem) << "\n";
    }

    // The language is chosen once, before any thread exists, from the locale.
    InitLanguage(GetResourceFolder());

    // Templates are a file of their own: no store, no devices.
    if (session.options.command == "template") {
        return RunTemplateCommand(&session);
    }

    // Every other command but the adapter list writes the store or generated
    // files: one such run per program folder, the second refused at once.
    CProgramFolderLock folder_lock;
    if (session.options.command != "adapters" &&
        !folder_lock.TryAcquire(GetProgramFolder(), "plindar-cli")) {
        std::cerr << "plindar-cli: " << TerminalSafe(folder_lock.Error()) << "\n";
        return EXIT_BAD_USAGE;
    }

    // Before any thread exists, so that every thread inherits the block and the
    // signals reach only the descriptor the waits watch.
    if (!session.stop_signals.Block()) {
        std::cerr << "plindar-cli: cannot take over SIGINT and SIGTERM\n";
        return EXIT_FAILED;
    }

    bool store_failed = false;
    auto store_sink = [&](const std::string& text) {
        store_failed = true;
        std::cerr << "plindar-cli: " << text << "\n";
    };
    auto manager_sink = [](const std::string& text) {
        std::cerr << "plindar-cli: " << TerminalSafe(text) << "\n";
    };
    if (!session.options.capture.empty() &&
        !session.engine.OpenCapture(session.options.capture, manager_sink, &error)) {
        std::cerr << "plindar-cli: " << TerminalSafe(error) << "\n";
        return EXIT_BAD_USAGE;
    }
    if (!session.engine.Start(session.options, store_sink, manager_sink, &error)) {
        std::cerr << "plindar-cli: cannot start the simulated devices: " << error << "\n";
        return EXIT_FAILED;
    }
    session.store = session.engine.Store();
    session.manager = session.engine.Manager();

    int status =
        store_failed && session.options.command == "scan" ? EXIT_FAILED : RunCommand(&session);

    if (int signal = session.stop_signals.Received(); signal != 0) {
        std::cerr << "plindar-cli: stopped by SIG" << sigabbrev_np(signal) << "\n";
        status = ExitStatusForSignal(signal);
    }
    // Shutdown in order: the manager's threads first, then the store they write to
    // (whose file goes with it), then the devices.
    session.engine.Stop();
    return status;
}
