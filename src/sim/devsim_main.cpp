// plindar-devsim: plays a batch of virtual devices on a real network interface.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "protocol/pcap_link.h"
#include "records/option_rules.h"
#include "records/program_version.h"
#include "records/stop_signals.h"
#include "sim/device_runner.h"

using namespace plindar;

namespace {

// Exit codes: 0 after a normal stop, --help or --version; 1 when the stop signals cannot be taken
// or the runner fails to start; 2 for bad arguments and also when the interface cannot be opened.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadUsage = 2;
// The device side answers whole batches at once and must not drop requests.
constexpr int kDeviceBufferBytes = 8 * 1024 * 1024;

// Printed by --help; the option names listed here must match those in DevsimRules, which does the
// actual parsing.
const char kUsage[] =
    "Usage: plindar-devsim --interface IF [options]\n"
    "\n"
    "Plays virtual devices on network interface IF (for example one end of a veth pair)\n"
    "until interrupted. Needs root or the capture capability.\n"
    "\n"
    "Options:\n"
    "  --count N            number of devices (default 1)\n"
    "  --mac-prefix P       leading MAC bytes, e.g. 02:5A:00 (default); the device index fills the "
    "rest\n"
    "  --answer-delay-ms T  delay before a device answers (default 0)\n"
    "  --rx-loss R          chance 0..1 that a frame to a device is lost (default 0)\n"
    "  --tx-loss R          chance 0..1 that a frame from a device is lost (default 0)\n"
    "  --lossless-discovery keep discovery frames out of the losses and duplications\n"
    "  --duplicate N        extra copies of every discovery answer (default 0)\n"
    "  --seed S             seed of the random losses (default 1)\n"
    "  --ssid2 P, --ssid5 P, --key2 P, --key5 P\n"
    "                       texts the devices report; {n} is the index, {mac} the MAC\n"
    "  --fill-fields        make every reported text fill its whole field, unterminated\n"
    "\n"
    "Transfers:\n"
    "  --ack-delay-ms T     delay before a chunk is acknowledged (default 0)\n"
    "  --report-delay-ms T  delay between the last chunk and the result report (default 0)\n"
    "  --report-copies N    send every result report N times (default 1)\n"
    "  --rx-dup R, --tx-dup R\n"
    "                       chance 0..1 that a frame to / from a device is duplicated\n"
    "  --fail-config        report failure (5) for configuration files\n"
    "  --fail-logo          report failure (7) for logos\n"
    "  --silent             never acknowledge anything\n"
    "  --ack-after K        acknowledge a chunk only from its K-th copy on\n"
    "  --stale-acks         send the previous chunk's number before every acknowledgement\n"
    "  --wildcard-acks      acknowledge with sequence 0xFFFF\n"
    "  --lockcode CODE      devices start bound to this lock code\n"
    "  --store DIR          write every received file and command to DIR/<mac>/\n"
    "  --apply-delay-ms T   a configuration file changes the reported SSIDs and keys T ms\n"
    "                       after it arrives, as after a restart (default 0: at once)\n"
    "\n"
    "  --help               this text\n"
    "  --version            the program's version\n";

// What the command line sets: the interface and how the devices behave.
struct devsim_arguments {
    // Required; ParseArguments rejects the command line when this stays empty.
    std::string interface;
    // Starts from the defaults of sim_device_options; each rule overwrites only its own field, so
    // options not given keep their defaults.
    sim_device_options options;
};

using devsim_rule = option_rule<devsim_arguments>;

// Builds a rule for an option that takes a value, parsed by ParseNumberText straight into the
// field, so the field's type picks the parse: count as uint32_t, the loss and duplication chances
// as double, seed as uint64_t.
template <typename T>
devsim_rule Number(const char* name, T sim_device_options::*field) {
    return {name, true, "", [field](devsim_arguments* a, const std::string& v, std::string*) {
                return ParseNumberText(v, &(a->options.*field));
            }};
}

// A whole number of milliseconds, kept in the field's own unit.
template <typename Duration>
devsim_rule Millis(const char* name, Duration sim_device_options::*field) {
    // Negative and unparsable values fail the option. The value becomes milliseconds and is then
    // converted to the field's own unit, so "--answer-delay-ms 5" stores 5000 microseconds in
    // answer_delay, while apply_delay keeps 5 milliseconds.
    return {name, true, "", [field](devsim_arguments* a, const std::string& v, std::string*) {
                int64_t millis = 0;
                if (!ParseNumberText(v, &millis) || millis < 0) {
                    return false;
                }
                a->options.*field = std::chrono::milliseconds(millis);
                return true;
            }};
}

// The text is stored as given; placeholders such as {n} and {mac} are left for the model to
// expand.
devsim_rule Text(const char* name, std::string sim_device_options::*field) {
    return {name, true, "", [field](devsim_arguments* a, const std::string& v, std::string*) {
                a->options.*field = v;
                return true;
            }};
}

// The false second field marks an option that takes no value; the assignment yields true, which is
// also what the rule returns as success.
devsim_rule Flag(const char* name, bool sim_device_options::*field) {
    return {name, false, "", [field](devsim_arguments* a, const std::string&, std::string*) {
                return a->options.*field = true;
            }};
}

// Built once, on the first call, and shared by every later call.
const std::vector<devsim_rule>& DevsimRules() {
    static const std::vector<devsim_rule> rules = {
        {"--interface", true, "",
         [](devsim_arguments* a, const std::string& v, std::string*) {
             a->interface = v;
             return true;
         }},
        Number("--count", &sim_device_options::count),
        {"--mac-prefix", true, "",
         [](devsim_arguments* a, const std::string& v, std::string*) {
             // The parsed prefix replaces the default in full; ParseMacPrefix decides which texts
             // are accepted.
             return ParseMacPrefix(v, &a->options.mac_prefix);
         }},
        Millis("--answer-delay-ms", &sim_device_options::answer_delay),
        Number("--rx-loss", &sim_device_options::receive_loss),
        Number("--tx-loss", &sim_device_options::send_loss),
        Flag("--lossless-discovery", &sim_device_options::lossless_discovery),
        Number("--duplicate", &sim_device_options::duplicate_answers),
        Number("--seed", &sim_device_options::seed),
        Text("--ssid2", &sim_device_options::ssid2_pattern),
        Text("--ssid5", &sim_device_options::ssid5_pattern),
        Text("--key2", &sim_device_options::wpakey2_pattern),
        Text("--key5", &sim_device_options::wpakey5_pattern),
        Flag("--fill-fields", &sim_device_options::fill_fields),
        Millis("--ack-delay-ms", &sim_device_options::ack_delay),
        Millis("--report-delay-ms", &sim_device_options::report_delay),
        Number("--report-copies", &sim_device_options::report_copies),
        Number("--rx-dup", &sim_device_options::receive_duplicate),
        Number("--tx-dup", &sim_device_options::send_duplicate),
        Flag("--fail-config", &sim_device_options::fail_para),
        Flag("--fail-logo", &sim_device_options::fail_logo),
        Flag("--silent", &sim_device_options::silent),
        {"--ack-after", true, "",
         [](devsim_arguments* a, const std::string& v, std::string*) {
             // K must be at least 1, so "--ack-after 0" fails even though it parses as a number.
             return ParseNumberText(v, &a->options.ack_after_copies) &&
                    a->options.ack_after_copies > 0;
         }},
        Flag("--stale-acks", &sim_device_options::stale_acks),
        Flag("--wildcard-acks", &sim_device_options::wildcard_acks),
        Text("--lockcode", &sim_device_options::lock_code),
        Text("--store", &sim_device_options::store_dir),
        Millis("--apply-delay-ms", &sim_device_options::apply_delay),
    };
    return rules;
}

// Three checks in order: the rules themselves, the required interface, then ValidateOptions on the
// combined options. ValidateOptions returns an empty text when they are usable, so the error text
// also serves as the result.
bool ParseArguments(const std::vector<std::string>& args, devsim_arguments* parsed,
                    std::string* error) {
    if (!ApplyOptionRules(args, DevsimRules(), parsed, nullptr, error)) {
        return false;
    }
    if (parsed->interface.empty()) {
        *error = "--interface is required";
        return false;
    }
    *error = CDeviceModel::ValidateOptions(parsed->options);
    return error->empty();
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version are looked for before any parsing, so they win over other arguments, even
    // malformed ones: "--count x --help" prints the usage and exits 0.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kExitOk;
        }
        if (arg == "--version") {
            std::cout << "plindar-devsim " << kProgramVersion << "\n";
            return kExitOk;
        }
    }
    devsim_arguments parsed;
    std::string error;
    if (!ParseArguments(args, &parsed, &error)) {
        std::cerr << "plindar-devsim: " << error << "\nTry 'plindar-devsim --help'.\n";
        return kExitBadUsage;
    }

    // Signals are taken synchronously by the main thread; every other thread
    // inherits the blocked mask, so a stop request never lands mid-send.
    CStopSignals stop_signals{SIGINT, SIGTERM};
    // Blocked before the link opens and the runner's thread starts, so that thread inherits the
    // blocked mask.
    if (!stop_signals.Block()) {
        std::cerr << "plindar-devsim: cannot take the stop signals\n";
        return kExitFailed;
    }

    CPcapLinkProvider provider;
    link_open_options link_options;
    link_options.buffer_bytes = kDeviceBufferBytes;
    LinkOpenError open_error = LinkOpenError::None;
    std::unique_ptr<CLinkHandle> handle =
        provider.Open(parsed.interface, link_options, &open_error, &error);
    if (!handle) {
        // A permission failure gets an extra hint about root or the capture capability; other
        // failures show only the provider's message.
        std::cerr << "plindar-devsim: cannot open '" << parsed.interface << "': " << error
                  << (open_error == LinkOpenError::PermissionDenied
                          ? "\nRun as root or give the program the capture capability."
                          : "")
                  << "\n";
        return kExitBadUsage;
    }
    // No clock is passed, so the runner uses the default RealClock, the clock the pcap link's
    // timeouts run on.
    CDeviceRunner runner(std::move(handle), parsed.options);
    if (!runner.Start(&error)) {
        std::cerr << "plindar-devsim: " << error << "\n";
        return kExitFailed;
    }
    std::cout << "plindar-devsim: " << parsed.options.count << " devices on "
              << parsed.interface << ", ready" << std::endl;

    // Blocks the main thread until SIGINT or SIGTERM arrives; the runner's thread keeps answering
    // meanwhile.
    stop_signals.Wait();
    // Stop joins the thread before Stats is read, so the printed counters are final; the runner's
    // destructor later calls Stop again, which the runner allows.
    runner.Stop();
    sim_runner_stats stats = runner.Stats();
    std::cout << "plindar-devsim: stopped; frames received " << stats.model.frames_received
              << ", sent " << stats.frames_sent << ", lost in " << stats.model.frames_lost_inbound
              << ", lost out " << stats.model.frames_lost_outbound << ", chunks "
              << stats.model.chunks_received << ", acks " << stats.model.acks_sent << ", reports "
              << stats.model.reports_sent << ", transfers " << stats.model.transfers_completed
              << ", out of order " << stats.model.chunks_out_of_order << ", send failures "
              << stats.send_failures << ", receive errors " << stats.receive_errors << std::endl;
    return kExitOk;
}
