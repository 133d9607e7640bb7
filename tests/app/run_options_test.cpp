// The window's command line: the options it shares with the command line, and
// nothing else.
#include "engine/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plindar {
namespace {

// One table row: the arguments as the window passes them, and the exact error text
// ParseWindowOptions must give. An empty error means the parse must succeed.
struct window_case {
    std::vector<std::string> args;
    const char* error;  // empty: accepted
};

// Each row is parsed alone. Together the rows fix the ranges: --simulate 1 to 65535, --sim-loss 0
// to 1 with 1 itself accepted, --scan-limit whole seconds 1 to 3600 (so '2.5' is refused), and
// --sim-clock-rate 1 to 100. An out-of-range clock rate without --simulate gets the range message,
// not the simulated-only one, so the range is checked first.
TEST(WindowOptions, AcceptsTheSharedOptionsAndRefusesEverythingElse) {
    const window_case cases[] = {
        {{}, ""},
        {{"--simulate", "24", "--sim-loss", "0.1", "--sim-lockcode", "X"}, ""},
        {{"--adapter", "eth1", "--home", "/tmp/h"}, ""},
        {{"scan"}, "unexpected argument 'scan'"},
        {{"--json"}, "unknown option '--json'"},
        {{"--simulate", "0"}, "--simulate needs a device count from 1 to 65535, not '0'"},
        {{"--simulate", "3", "--adapter", "eth1"}, "--simulate and --adapter exclude each other"},
        {{"--home"}, "--home needs a value"},
        {{"--sim-loss", "2"}, "--sim-loss needs a rate from 0 to 1, not '2'"},
        // Not-a-number passes every comparison with the bounds; infinities too must go.
        {{"--sim-loss", "nan"}, "--sim-loss needs a rate from 0 to 1, not 'nan'"},
        {{"--sim-loss", "NAN"}, "--sim-loss needs a rate from 0 to 1, not 'NAN'"},
        {{"--sim-loss", "inf"}, "--sim-loss needs a rate from 0 to 1, not 'inf'"},
        {{"--sim-loss", "-infinity"}, "--sim-loss needs a rate from 0 to 1, not '-infinity'"},
        {{"--sim-loss", "1e999"}, "--sim-loss needs a rate from 0 to 1, not '1e999'"},
        {{"--sim-loss", "1"}, ""},
        {{"--scan-limit", "0"}, "--scan-limit needs a number of seconds from 1 to 3600, not '0'"},
        {{"--scan-limit", "3601"},
         "--scan-limit needs a number of seconds from 1 to 3600, not '3601'"},
        {{"--scan-limit", "2.5"},
         "--scan-limit needs a number of seconds from 1 to 3600, not '2.5'"},
        {{"--scan-limit", "1"}, ""},
        {{"--capture", ""}, "--capture needs a file name"},
        {{"--capture"}, "--capture needs a value"},
        {{"--simulate", "4", "--sim-clock-rate", "10"}, ""},
        {{"--simulate", "4", "--sim-clock-rate", "100"}, ""},
        // Only a simulated segment's time can run faster; real devices keep theirs.
        {{"--adapter", "eth1", "--sim-clock-rate", "10"},
         "--sim-clock-rate applies to a simulated segment (--simulate) only"},
        {{"--sim-clock-rate", "0.5"}, "--sim-clock-rate needs a rate from 1 to 100, not '0.5'"},
        {{"--sim-clock-rate", "101"}, "--sim-clock-rate needs a rate from 1 to 100, not '101'"},
        {{"--sim-clock-rate", "nan"}, "--sim-clock-rate needs a rate from 1 to 100, not 'nan'"},
    };
    // A fresh run_options_stu per row keeps one row's values from reaching the next.
    for (const window_case& c : cases) {
        run_options_stu options;
        std::string error;
        bool ok = ParseWindowOptions(c.args, &options, &error);
        // The result and the error text must agree: false exactly when an error is expected. The
        // argument count in the message tells the failing row apart.
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.args.size() << " " << error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(WindowOptions, ValuesLandInTheSharedOptions) {
    run_options_stu options;
    std::string error;
    // --sim-fail-logo takes no value, so the next argument '--sim-seed' is still read as an
    // option.
    ASSERT_TRUE(ParseWindowOptions(
        {"--simulate", "8", "--sim-fail-logo", "--sim-seed", "7", "--home", "/tmp/p"}, &options,
        &error))
        << error;
    EXPECT_TRUE(options.simulate);
    EXPECT_EQ(options.simulate_count, 8u);
    EXPECT_TRUE(options.sim.fail_logo);
    EXPECT_EQ(options.sim.seed, 7u);
    EXPECT_EQ(options.home, "/tmp/p");
    // Without --scan-limit the limit is 30 seconds.
    EXPECT_EQ(options.scan_limit_seconds, 30u);  // the default, unless asked for
    // The same object is parsed again with only --scan-limit, and the new value replaces the old.
    ASSERT_TRUE(ParseWindowOptions({"--scan-limit", "90"}, &options, &error)) << error;
    EXPECT_EQ(options.scan_limit_seconds, 90u);
    // An empty capture path means no capture was asked for.
    EXPECT_EQ(options.capture, "");  // no capture unless asked for
    ASSERT_TRUE(ParseWindowOptions({"--capture", "/tmp/run.pcap"}, &options, &error)) << error;
    EXPECT_EQ(options.capture, "/tmp/run.pcap");

    // Help wins over options that would not go together.
    run_options_stu help;
    // With -h present the parse returns true and sets help, even though --simulate with --adapter
    // alone is refused.
    EXPECT_TRUE(ParseWindowOptions({"--simulate", "3", "--adapter", "x", "-h"}, &help, &error));
    EXPECT_TRUE(help.help);
}

}  // namespace
}  // namespace plindar
