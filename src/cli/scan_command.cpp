// The adapters and scan commands.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "protocol/adapter_choice.h"
#include "protocol/scan_run.h"
#include "records/fixed_text.h"
#include "sim/simulated_network.h"

namespace plindar {

namespace {

// The running program's path for the setcap hint, or the bare program name when the link cannot be
// read (readlink returns -1).
std::string ProgramPath() {
    char path[4096];
    // readlink writes no terminating NUL; the returned length builds the string, and one byte of
    // the buffer is left spare.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "plindar-cli";
}

// A header row plus one row per device goes to FormatTable; with no devices only the count line is
// printed, as in "0 devices found on eth0.".
void PrintDevicesText(const std::vector<ap_info_stu>& devices, const std::string& adapter_text) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"MAC", "Discovered", "SSID 2.4 GHz", "SSID 5 GHz", "Key 2.4 GHz", "Key 5 GHz"});
    for (const ap_info_stu& device : devices) {
        // Every value passes through TerminalSafe before it reaches the terminal; all but the MAC
        // also lose trailing blanks from their fixed-width fields.
        rows.push_back({TerminalSafe(ReadFixedText(device.mac)),
                        TerminalSafe(TrimRight(ReadFixedText(device.date))),
                        TerminalSafe(TrimRight(ReadFixedText(device.ssid2))),
                        TerminalSafe(TrimRight(ReadFixedText(device.ssid5))),
                        TerminalSafe(TrimRight(ReadFixedText(device.wpakey2))),
                        TerminalSafe(TrimRight(ReadFixedText(device.wpakey5)))});
    }
    if (!devices.empty()) {
        std::cout << FormatTable(rows);
    }
    std::cout << devices.size() << (devices.size() == 1 ? " device" : " devices") << " found on "
              << TerminalSafe(adapter_text) << ".\n";
}

// The device fields come from the store, while "cut" and "shared_macs" come from the final tick of
// the scan that filled it.
void PrintDevicesJson(const std::vector<ap_info_stu>& devices, const std::string& adapter_text,
                      const scan_tick_stu& scan) {
    std::cout << "{\"adapter\": " << JsonString(adapter_text) << ", \"count\": " << devices.size()
              << ", \"devices\": [";
    for (size_t i = 0; i < devices.size(); ++i) {
        const ap_info_stu& device = devices[i];
        // The first object is preceded by "\n  " and each later one by ",\n  ", giving one device
        // per line.
        std::cout << (i ? ",\n  " : "\n  ") << "{\"mac\": " << JsonString(ReadFixedText(device.mac))
                  << ", \"date\": " << JsonString(TrimRight(ReadFixedText(device.date)))
                  << ", \"ssid2\": " << JsonString(TrimRight(ReadFixedText(device.ssid2)))
                  << ", \"ssid5\": " << JsonString(TrimRight(ReadFixedText(device.ssid5)))
                  << ", \"wpakey2\": " << JsonString(TrimRight(ReadFixedText(device.wpakey2)))
                  << ", \"wpakey5\": " << JsonString(TrimRight(ReadFixedText(device.wpakey5)))
                  << "}";
    }
    // An empty list closes as "[]" on the same line; otherwise the closing bracket gets a line of
    // its own.
    std::cout << (devices.empty() ? "]" : "\n]") << ", \"cut\": " << (scan.cut ? "true" : "false")
              << ", \"shared_macs\": [";
    for (size_t i = 0; i < scan.shared_macs.size(); ++i) {
        std::cout << (i ? ", " : "") << JsonString(scan.shared_macs[i]);
    }
    std::cout << "]}\n";
}

// Ends the lines about an adapter that cannot be used.
constexpr char kListAdaptersHint[] =
    "Run 'plindar-cli adapters' to list the adapters that are up.\n";

}  // namespace

// Each failure of ChooseAdapter gets its own message and EXIT_BAD_USAGE. session->adapter and
// adapter_text are written only once the choice is Ok and, for a real adapter, the lock is held,
// so callers must check the result before using them.
int PrepareAdapter(cli_session* session) {
    // With --simulate, --adapter is ignored and the simulated segment's adapter is chosen.
    std::string wanted = session->options.simulate ? kSimAdapterName : session->options.adapter;
    adapter_choice_stu choice = ChooseAdapter(*session->manager, wanted);
    switch (choice.result) {
        case AdapterChoiceResult::Ok:
            break;
        case AdapterChoiceResult::NoSuchInterface:
            std::cerr << "plindar-cli: there is no network interface named '"
                      << TerminalSafe(wanted) << "'. " << kListAdaptersHint;
            return EXIT_BAD_USAGE;
        case AdapterChoiceResult::Loopback:
            std::cerr << "plindar-cli: '" << TerminalSafe(wanted)
                      << "' is the loopback interface, not an Ethernet adapter: no device is "
                         "reached through it. "
                      << kListAdaptersHint;
            return EXIT_BAD_USAGE;
        case AdapterChoiceResult::NotEthernet:
            std::cerr << "plindar-cli: '" << TerminalSafe(wanted)
                      << "' is not an Ethernet adapter. " << kListAdaptersHint;
            return EXIT_BAD_USAGE;
        case AdapterChoiceResult::AdapterDown:
            std::cerr << "plindar-cli: adapter '" << TerminalSafe(wanted)
                      << "' is down. Bring it up with 'ip link set " << TerminalSafe(wanted)
                      << " up'.\n";
            return EXIT_BAD_USAGE;
        case AdapterChoiceResult::NoCaptureDevice:
            std::cerr << "plindar-cli: no capture device matches adapter '" << TerminalSafe(wanted)
                      << "'. Is libpcap able to see it ('tcpdump -D' lists what it sees)?\n";
            return EXIT_BAD_USAGE;
        case AdapterChoiceResult::PermissionDenied:
            std::cerr << "plindar-cli: no permission to capture on '"
                      << TerminalSafe(choice.device_name)
                      << "'. Run as root, or give the program the capture capability once:\n"
                      << "  sudo setcap cap_net_raw,cap_net_admin=eip " << ProgramPath() << "\n";
            return EXIT_BAD_USAGE;
        case AdapterChoiceResult::OpenFailed:
            std::cerr << "plindar-cli: cannot open adapter '" << TerminalSafe(choice.device_name)
                      << "': " << TerminalSafe(choice.error_text) << "\n";
            return EXIT_BAD_USAGE;
    }
    // A simulated segment is this process's own; a real one is shared.
    if (!session->options.simulate && !session->adapter_lock.TryAcquire(wanted)) {
        std::cerr << "plindar-cli: " << TerminalSafe(session->adapter_lock.Error()) << "\n";
        return EXIT_BAD_USAGE;
    }
    session->adapter = choice.adapter;
    session->adapter_text = choice.adapter_text;
    return EXIT_OK;
}

// The exit status is EXIT_OK even with no adapter up: JSON then prints "[]", and text prints
// nothing to stdout and a hint to stderr.
int RunAdaptersCommand(cli_session* session) {
    std::vector<adapter_info_stu> adapters;
    session->manager->GetAdapterList(&adapters);
    if (session->options.json) {
        std::cout << "[";
        for (size_t i = 0; i < adapters.size(); ++i) {
            std::cout << (i ? ",\n " : "\n ")
                      << "{\"name\": " << JsonString(ReadFixedText(adapters[i].adapter_name))
                      << ", \"text\": " << JsonString(FormatAdapterText(adapters[i])) << "}";
        }
        std::cout << (adapters.empty() ? "]\n" : "\n]\n");
        return EXIT_OK;
    }
    for (const adapter_info_stu& adapter : adapters) {
        std::cout << TerminalSafe(ReadFixedText(adapter.adapter_name)) << "\t"
                  << TerminalSafe(FormatAdapterText(adapter)) << "\n";
    }
    if (adapters.empty()) {
        std::cerr << "No network adapter is up. Enable the adapter that faces the devices.\n";
    }
    return EXIT_OK;
}

// Prepares the adapter, starts the scan, then calls Tick once per kTickInterval until a tick
// reports done. A stop signal returns its own exit status at once, and last_scan is left unset.
int ScanForDevices(cli_session* session) {
    if (int prepared = PrepareAdapter(session); prepared != EXIT_OK) {
        return prepared;
    }
    CScanRun scan(*session->manager, *session->store);
    if (!scan.Start()) {
        std::cerr << "plindar-cli: cannot listen on '" << TerminalSafe(session->adapter_text)
                  << "' (see Diagnostic.log in the program folder).\n";
        return EXIT_BAD_USAGE;
    }

    // The progress line is drawn only on a terminal, so redirected stderr gets no carriage returns
    // or escape codes.
    bool progress = isatty(STDERR_FILENO) != 0;
    // Ticks are due on the scan's clock: real on an adapter, the segment's with
    // --simulate.
    CClock::time_point next_tick = scan.Clock().Now();
    for (;;) {
        next_tick += CScanRun::kTickInterval;
        if (int signal = session->stop_signals.WaitUntil(scan.Clock(), next_tick); signal != 0) {
            if (progress) {
                // "\r\033[K" returns to the start of the line and clears it, so the progress text
                // does not stay in front of the next output.
                std::fprintf(stderr, "\r\033[K");
            }
            return ExitStatusForSignal(signal);
        }
        scan_tick_stu tick = scan.Tick();
        if (progress) {
            std::fprintf(stderr, "\rScanning for devices: %d found", tick.device_count);
        }
        if (tick.done) {
            if (progress) {
                std::fprintf(stderr, "\r\033[K");
                // Cleared here and switched off, so the clear after the loop does not run a second
                // time.
                progress = false;
            }
            if (std::string outcome = ScanOutcomeText(tick); !outcome.empty()) {
                // One line each, every one with the program's name.
                size_t start = 0;
                // For "a\nb" this prints "plindar-cli: a" and "plindar-cli: b". When find returns
                // npos, substr takes the rest of the text and start jumps to the end; a trailing
                // newline adds no empty line, since start then equals the size.
                while (start < outcome.size()) {
                    size_t end = outcome.find('\n', start);
                    std::cerr << "plindar-cli: " << TerminalSafe(outcome.substr(start, end - start))
                              << "\n";
                    start = end == std::string::npos ? outcome.size() : end + 1;
                }
            }
            // Stored even when a store failure follows, so the final tick is recorded either way.
            session->last_scan = tick;
            if (!tick.store_failure.empty()) {
                // The devices found are not all in the store: nothing can be said
                // of the segment, nor sent to it.
                return EXIT_RECORD_FAILED;
            }
            break;
        }
    }
    if (progress) {
        std::fprintf(stderr, "\r\033[K");
    }
    return EXIT_OK;
}

// Scan failures pass their exit status straight through; after that, every device is read back
// from the store, sorted by MAC.
int RunScanCommand(cli_session* session) {
    if (int scanned = ScanForDevices(session); scanned != EXIT_OK) {
        return scanned;
    }
    CSqlManagement& store = *session->store;
    std::vector<ap_info_stu> devices;
    int total = 0, successes = 0, failures = 0;
    if (!store.QueryDevices(&devices, &total, &successes, &failures, true, SORT_BY_MAC, "")) {
        std::cerr << "plindar-cli: cannot read the results store: " << store.LastError() << "\n";
        return EXIT_FAILED;
    }
    if (session->options.json) {
        PrintDevicesJson(devices, session->adapter_text, session->last_scan);
    } else {
        PrintDevicesText(devices, session->adapter_text);
    }
    return EXIT_OK;
}

}  // namespace plindar
