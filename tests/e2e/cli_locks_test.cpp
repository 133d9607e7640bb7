// Two runs of plindar-cli at once: on one program folder every command that
// writes the store or generated files is refused at once (exit 2, naming the
// holder) while the commands that only read go on; on one adapter a second scan
// from another program folder is refused the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/veth_pair.h"
#include "support/wait_for.h"

namespace plindar {
namespace {

using test::BackgroundProcess;
using test::CliCommand;
using test::process_result;
using test::RunProgram;
using test::StagedProgram;

// Whether the lock file of `home` names a holder yet.
bool FolderLockTaken(const std::string& home) {
    std::ifstream lock(home + "Plindar.lock");
    std::string holder;
    return std::getline(lock, holder) && !holder.empty();
}

// Whether some process holds the lock of adapter `name` (an abstract socket).
bool AdapterLockTaken(const std::string& name) {
    std::ifstream sockets("/proc/net/unix");
    std::string line;
    while (std::getline(sockets, line)) {
        if (line.find("@plindar-adapter/" + name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(CliLocks, WhileARunHoldsTheProgramFolderEveryWritingCommandIsRefusedAndReadingOnesGoOn) {
    test::TempFolder home;
    // Forty devices keep a scan going for a few seconds: long enough for the table.
    BackgroundProcess holder(CliCommand(home.Path(), {"--simulate", "40", "scan"}));
    ASSERT_TRUE(test::WaitFor([&] { return FolderLockTaken(home.Path()); }));
    std::string pid;  // the lock file's first word
    std::ifstream(home.Path() + "Plindar.lock") >> pid;

    const struct {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"--simulate", "2", "scan"}, true},
        {{"--simulate", "2", "antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--devices",
          "all"},
         true},
        {{"--simulate", "2", "send-logo", "--file", "logo.jpg", "--devices", "all"}, true},
        {{"--simulate", "2", "sheet", "--config", "device.xml"}, true},
        {{"--simulate", "2", "check", "--config", "device.xml", "--sheet", "batch.xls"}, true},
        {{"--simulate", "2", "customize", "--logo", "logo.png", "--devices", "all"}, true},
        {{"template", "list"}, false},
        {{"--simulate", "2", "adapters"}, false},
        {{"--help"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto started = std::chrono::steady_clock::now();
        process_result run = RunProgram(CliCommand(home.Path(), c.args));
        if (c.refused) {
            EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
            EXPECT_NE(run.err.find("plindar-cli: the program folder " + home.Path() +
                                   " is in use by plindar-cli (PID " + pid + ")"),
                      std::string::npos)
                << run.err;
            // Refused at once, not after a scan of its own.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        } else {
            EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
            EXPECT_EQ(run.err.find("in use by"), std::string::npos) << run.err;
        }
    }
    ASSERT_TRUE(FolderLockTaken(home.Path())) << "the holder ended before the table was done";
    std::string rest;
    EXPECT_EQ(holder.Stop(&rest, SIGINT), 130) << rest;

    // Once the holder is gone the folder is free.
    process_result after = RunProgram(CliCommand(
        home.Path(), {"--simulate", "2", "--sim-clock-rate", test::kFastSimClock, "scan"}));
    EXPECT_EQ(after.exit_code, 0) << after.err;
}

TEST(CliLocks, ASecondScanOfOneAdapterFromAnotherProgramFolderIsRefusedNamingTheHolder) {
    test::VethPair veth;
    PLINDAR_REQUIRE_VETH(veth);
    test::TempFolder first_home;
    test::TempFolder second_home;
    BackgroundProcess holder(
        CliCommand(first_home.Path(), {"--adapter", veth.Host(), "--scan-limit", "20", "scan"}));
    ASSERT_TRUE(test::WaitFor([&] { return AdapterLockTaken(veth.Host()); }));

    process_result run =
        RunProgram(CliCommand(second_home.Path(), {"--adapter", veth.Host(), "scan"}));
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(
        run.err.find("plindar-cli: adapter '" + veth.Host() + "' is in use by plindar-cli (PID "),
        std::string::npos)
        << run.err;
    std::string rest;
    holder.Stop(&rest, SIGINT);
    ASSERT_TRUE(test::WaitFor([&] { return !AdapterLockTaken(veth.Host()); }));
    process_result after =
        RunProgram(CliCommand(second_home.Path(), {"--adapter", veth.Host(), "scan"}));
    EXPECT_EQ(after.exit_code, 0) << after.err;
}

}  // namespace
}  // namespace plindar
