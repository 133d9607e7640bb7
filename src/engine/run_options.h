// The options both front ends take: the segment (simulated or an adapter), how the
// simulated devices behave, and the program folder. One parser for both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/option_rules.h"

namespace plindar {

// The window's exit status for what it refuses before it opens: its command line
// and a program folder that cannot be used (the CLI's EXIT_BAD_USAGE).
constexpr int kWindowExitBadUsage = 2;

// Behaviour of the simulated devices (--simulate), for demonstrations and tests.
struct sim_options_stu {
    uint64_t seed = 1;
    double loss = 0.0;  // both directions
    bool fail_config = false;
    bool fail_logo = false;
    bool silent = false;
    std::string lock_code;
    // How many times faster than real time the segment's clock runs: every wait of
    // the engine and the devices on it (scan ticks, resends, delays) shrinks by it.
    // For tests that do not measure real time; 1 is the product's pace.
    double clock_rate = 1.0;
    static constexpr double kMaxClockRate = 100.0;
    // How long after a configuration file its SSIDs and keys show in discovery.
    uint32_t apply_delay_ms = 0;
};

struct run_options_stu {
    bool help = false;
    bool version = false;
    bool simulate = false;
    uint32_t simulate_count = 0;
    sim_options_stu sim;
    std::string adapter;  // the CLI's segment; the window's preselected adapter
    std::string home;
    // Where to record every frame of the run for Wireshark (--capture); "" for none.
    std::string capture;
    // The longest a scan may last, in seconds (--scan-limit): a segment where new
    // devices keep answering would otherwise keep it going for ever.
    uint32_t scan_limit_seconds = kDefaultScanLimitSeconds;

    static constexpr uint32_t kDefaultScanLimitSeconds = 30;
    static constexpr uint32_t kMaxScanLimitSeconds = 3600;
};

// --help, --version, --simulate, --sim-*, --adapter, --home, --scan-limit and
// --capture.
const std::vector<option_rule<run_options_stu>>& RunOptionRules();

// What both front ends refuse whatever the command: an empty string when the
// options go together, else the message.
std::string CheckRunOptions(const run_options_stu& options);

// The window's command line: only the options above; false with a message naming
// the problem otherwise.
bool ParseWindowOptions(const std::vector<std::string>& args, run_options_stu* options,
                        std::string* error);

const char* WindowUsageText();

// Lines of the usage texts that describe the options both front ends take.
extern const char* const kSegmentOptionsHelp;     // --simulate, --home, --scan-limit, --capture
extern const char* const kSimulationOptionsHelp;  // the --sim-* options

}  // namespace plindar
