// Parsing of the options both front ends share.
#include "engine/run_options.h"

namespace plindar {

namespace {

// Largest simulated batch: far beyond any real segment, small enough to stay quick.
constexpr uint32_t kMaxSimulatedDevices = 65535;

using run_rule = option_rule<run_options_stu>;

}  // namespace

// Builds the table on the first call and hands back the same vector on every later call. Each
// handler writes into the options it is given. It returns true to accept the value, or false with
// `error` set to a message that quotes the option's range and the rejected text.
const std::vector<run_rule>& RunOptionRules() {
    static const std::vector<run_rule> rules = {
        {"--help", false, "",
         [](run_options_stu* o, const std::string&, std::string*) { return o->help = true; }},
        {"--version", false, "",
         [](run_options_stu* o, const std::string&, std::string*) { return o->version = true; }},
        {"--simulate", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // The count must parse and lie from 1 to 65535. For example, "--simulate 0" and
             // "--simulate 70000" are both refused, while "--simulate 12" passes. `simulate` is
             // only set once the count is valid.
             if (!ParseNumberText(v, &o->simulate_count) || o->simulate_count == 0 ||
                 o->simulate_count > kMaxSimulatedDevices) {
                 *error = "--simulate needs a device count from 1 to " +
                          std::to_string(kMaxSimulatedDevices) + ", not '" + v + "'";
                 return false;
             }
             // An assignment yields the assigned value, so this sets the flag and returns true in
             // one step; the flag handlers use the same form.
             return o->simulate = true;
         }},
        {"--sim-seed", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // Any value ParseNumberText accepts for the 64-bit seed is taken, with no range
             // check.
             if (!ParseNumberText(v, &o->sim.seed)) {
                 *error = "--sim-seed needs a whole number, not '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--sim-loss", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // Both ends are allowed: 0 and 1 pass, and so does 0.25, but 1.5 or -0.1 are refused.
             if (!ParseNumberText(v, &o->sim.loss) || o->sim.loss < 0 || o->sim.loss > 1) {
                 *error = "--sim-loss needs a rate from 0 to 1, not '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--sim-clock-rate", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // Written as !(rate >= 1) rather than rate < 1, so a NaN is refused too, since every
             // comparison with NaN is false. The limit is cast to int in the message so it reads
             // "100"; std::to_string of the double would read "100.000000".
             if (!ParseNumberText(v, &o->sim.clock_rate) || !(o->sim.clock_rate >= 1) ||
                 o->sim.clock_rate > sim_options_stu::kMaxClockRate) {
                 *error = "--sim-clock-rate needs a rate from 1 to " +
                          std::to_string(static_cast<int>(sim_options_stu::kMaxClockRate)) +
                          ", not '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--sim-fail-config", false, "",
         [](run_options_stu* o, const std::string&, std::string*) {
             // Flag options ignore their value argument and only switch the simulated failure on.
             return o->sim.fail_config = true;
         }},
        {"--sim-fail-logo", false, "",
         [](run_options_stu* o, const std::string&, std::string*) {
             return o->sim.fail_logo = true;
         }},
        {"--sim-silent", false, "",
         [](run_options_stu* o, const std::string&, std::string*) { return o->sim.silent = true; }},
        {"--sim-lockcode", true, "",
         [](run_options_stu* o, const std::string& v, std::string*) {
             // The lock code is stored as given, with no check, so an empty code is accepted.
             o->sim.lock_code = v;
             return true;
         }},
        {"--sim-apply-delay-ms", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // Any parsed 32-bit count of milliseconds is accepted, including 0.
             if (!ParseNumberText(v, &o->sim.apply_delay_ms)) {
                 *error =
                     "--sim-apply-delay-ms needs a whole number of milliseconds, not '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--adapter", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // An empty adapter name is refused here, whereas --home below stores whatever text it
             // gets, even an empty one.
             if (v.empty()) {
                 *error = "--adapter needs an adapter name";
                 return false;
             }
             o->adapter = v;
             return true;
         }},
        {"--home", true, "",
         [](run_options_stu* o, const std::string& v, std::string*) {
             o->home = v;
             return true;
         }},
        {"--capture", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             if (v.empty()) {
                 *error = "--capture needs a file name";
                 return false;
             }
             // An empty capture file name is refused; the field's empty value is kept for "no
             // capture".
             o->capture = v;
             return true;
         }},
        {"--scan-limit", true, "",
         [](run_options_stu* o, const std::string& v, std::string* error) {
             // The accepted range is 1 to 3600 seconds. For example, "--scan-limit 0" or
             // "--scan-limit 4000" is refused, while the default stays 30 when the option is
             // absent.
             if (!ParseNumberText(v, &o->scan_limit_seconds) || o->scan_limit_seconds < 1 ||
                 o->scan_limit_seconds > run_options_stu::kMaxScanLimitSeconds) {
                 *error = "--scan-limit needs a number of seconds from 1 to " +
                          std::to_string(run_options_stu::kMaxScanLimitSeconds) + ", not '" + v +
                          "'";
                 return false;
             }
             return true;
         }},
    };
    return rules;
}

// Returns the first conflict found, so the order of the checks decides the message. For example,
// "--simulate 3 --adapter eth0 --sim-clock-rate 5" reports only the exclusion. A clock rate of
// exactly 1.0 without --simulate passes, because the default is compared exactly.
std::string CheckRunOptions(const run_options_stu& options) {
    if (options.simulate && !options.adapter.empty()) {
        return "--simulate and --adapter exclude each other";
    }
    // A real adapter's devices keep real time whatever the engine's clock says.
    if (!options.simulate && options.sim.clock_rate != 1.0) {
        return "--sim-clock-rate applies to a simulated segment (--simulate) only";
    }
    return "";
}

bool ParseWindowOptions(const std::vector<std::string>& args, run_options_stu* options,
                        std::string* error) {
    // A value the rules refuse ends parsing here, with `error` already set by that rule's handler.
    if (!ApplyOptionRules(args, RunOptionRules(), options, nullptr, error)) {
        return false;
    }
    // With --help or --version the combination checks are skipped, so "--help --simulate 2
    // --adapter x" still succeeds and the caller can print the text.
    if (options->help || options->version) {
        return true;
    }
    *error = CheckRunOptions(*options);
    return error->empty();
}

// Shared by both front ends' usage texts, so a change here shows in both.
const char* const kSegmentOptionsHelp =
    "  --simulate N    use an in-process simulated segment with N virtual devices instead\n"
    "  --home DIR      program folder for the database, logs and generated files\n"
    "                  (default: $PLINDAR_HOME, else the folder of the executable when it\n"
    "                  holds the resources and can be written, else the user's data\n"
    "                  folder, $XDG_DATA_HOME/plindar or ~/.local/share/plindar)\n"
    "  --scan-limit S  end a scan after S seconds (default 30) even while devices are\n"
    "                  still answering, and say so\n"
    "  --capture FILE  record every frame the run sends and receives to FILE (pcap, for\n"
    "                  Wireshark); the file is made before anything runs, and a write\n"
    "                  that fails later is said once and the run goes on\n";

const char* const kSimulationOptionsHelp =
    "Simulation (with --simulate):\n"
    "  --sim-seed S, --sim-loss R (0..1, both directions), --sim-fail-config, --sim-fail-logo,\n"
    "  --sim-silent (devices never acknowledge), --sim-lockcode C (devices start bound to C),\n"
    "  --sim-clock-rate R (the segment's time runs R times faster, 1..100: scans, resends\n"
    "  and the devices' delays shrink by R; for tests)\n"
    "  --sim-apply-delay-ms T (a configuration file shows in discovery T ms after it arrives)\n";

// The text is assembled once into a function-local static string and never changed afterwards.
// Because of that, the returned pointer stays valid for the rest of the run.
const char* WindowUsageText() {
    static const std::string text =
        std::string(
            "Usage: plindar [--simulate N [SIMULATION] | --adapter NAME] [--home DIR] [--capture "
            "FILE]\n"
            "\n"
            "Opens the operator's window: choose the adapter that faces the devices, scan,\n"
            "tick devices and send them anti-theft protection or a customization.\n"
            "\n"
            "Options:\n"
            "  --adapter NAME  preselect this adapter (an interface name from 'plindar-cli "
            "adapters');\n"
            "                  capturing needs root or the capture capability\n") +
        kSegmentOptionsHelp +
        "  --help          this text\n  --version       the program's version\n\n" +
        kSimulationOptionsHelp +
        "\n"
        "Only one copy runs at a time: a second start ends at once and leaves the first\n"
        "alone.\n";
    return text.c_str();
}

}  // namespace plindar
