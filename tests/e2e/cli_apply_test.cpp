// The apply commands as an operator runs them: anti-theft on the simulated
// segment, and a configuration file over a lossy veth pair to plindar-devsim.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "records/sha256.h"
#include "support/child_process.h"
#include "support/csv_reader.h"
#include "support/temp_folder.h"
#include "support/text.h"
#include "support/veth_pair.h"

namespace plindar {
namespace {

using test::BackgroundProcess;
using test::CliCommand;
using test::process_result;
using test::RunProgram;
using test::StagedProgram;

// Entries (lines after the header) of every run-log file of that name.
size_t RunLogEntries(const std::string& home, const char* file) {
    size_t entries = 0;
    std::filesystem::path log = home + "Log";
    if (!std::filesystem::exists(log)) {
        return 0;
    }
    for (const auto& day : std::filesystem::directory_iterator(log)) {
        std::string text = test::ReadWholeFile((day.path() / file).string());
        size_t records = test::CountOf(text, "\n\r\n");
        entries += records > 0 ? records - 1 : 0;
    }
    return entries;
}

TEST(CliApply, AntiTheftReachesEverySimulatedDeviceAndEachReportIsLogged) {
    test::TempFolder home;
    process_result run = RunProgram(
        CliCommand(home.Path(), {"--simulate", "24", "--sim-clock-rate", test::kFastSimClock,
                                 "antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname",
                                 "AC-01", "--dns1", "8.8.8.8", "--devices", "all", "--json"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(test::CountOf(run.out, "\"antitheft\": {\"code\": 2, \"text\": \"Operate success\"}"),
              24u)
        << run.out;
    EXPECT_NE(run.out.find("\"total\": 24, \"succeeded\": 24, \"failed\": 0"), std::string::npos);
    EXPECT_EQ(RunLogEntries(home.Path(), "Success.txt"), 24u);
}

TEST(CliApply, DevicesBoundToAnotherLockCodeFailWithAMismatch) {
    test::TempFolder home;
    process_result run = RunProgram(CliCommand(
        home.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "--sim-lockcode",
                      "Zz99", "antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--disable",
                      "--devices", "02:5A:00:00:00:01,02:5a:00:00:00:03"}));
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(test::CountOf(run.out, "7 Lockcode mismatch  failed"), 2u) << run.out;
    EXPECT_EQ(run.out.find("02:5A:00:00:00:02"), std::string::npos) << run.out;
    EXPECT_EQ(RunLogEntries(home.Path(), "Fail.txt"), 2u);
}

// On a lossy segment some devices fail in different ways; whatever the run
// decided, the printed results and counts are the receipt's, device by device.
// It compares outputs, not seconds, so the segment's resends and report waits run
// on its faster clock.
TEST(CliApply, ALossyRunPrintsExactlyWhatItsReceiptHolds) {
    test::TempFolder home;
    process_result run = RunProgram(CliCommand(
        home.Path(), {"--simulate", "40", "--sim-loss", "0.3", "--sim-seed", "7",
                      "--sim-clock-rate", test::kFastSimClock, "antitheft", "--lockcode", "Ab12",
                      "--confirm", "Ab12", "--acname", "AC-01", "--devices", "all", "--json"}));
    ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.err;
    std::smatch receipt;
    ASSERT_TRUE(std::regex_search(run.out, receipt, std::regex("\"receipt\": \"([^\"]+)\"")))
        << run.out;
    std::vector<std::vector<std::string>> records;
    std::string error;
    ASSERT_TRUE(test::ReadCsvWithPython(receipt[1].str(), &records, &error)) << error;
    ASSERT_GT(records.size(), 1u);
    const std::vector<std::string>& header = records[0];
    const auto column = [&](const char* name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::map<std::string, std::pair<std::string, std::string>> in_receipt;  // result, reason
    size_t receipt_succeeded = 0;
    for (size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& record = records[r];
        in_receipt[record[column("mac")]] = {record[column("result")], record[column("reason")]};
        receipt_succeeded += record[column("result")] == "success";
    }
    const std::regex device(
        "\"mac\": \"([0-9A-F:]+)\".*?\"result_text\": \"([^\"]*)\", \"reason\": \"([^\"]*)\"");
    size_t printed = 0;
    size_t printed_succeeded = 0;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), device);
         it != std::sregex_iterator(); ++it) {
        const std::string mac = (*it)[1];
        ASSERT_EQ(in_receipt.count(mac), 1u) << mac;
        EXPECT_EQ((*it)[2].str(), in_receipt[mac].first) << mac;
        EXPECT_EQ((*it)[3].str(), in_receipt[mac].second) << mac;
        EXPECT_NE(in_receipt[mac].second, "") << mac;
        ++printed;
        printed_succeeded += (*it)[2].str() == "success";
    }
    EXPECT_EQ(printed, records.size() - 1);
    EXPECT_EQ(printed_succeeded, receipt_succeeded);
    EXPECT_NE(run.out.find("\"succeeded\": " + std::to_string(receipt_succeeded) + ","),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"failed\": " + std::to_string(printed - receipt_succeeded) + ","),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.exit_code, receipt_succeeded == printed ? 0 : 1);
}

TEST(CliApply, BadInputIsRefusedWithTheExactMessageBeforeAnythingIsSent) {
    test::TempFolder home;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab13", "--acname", "AC", "--devices",
          "all"},
         "The input information of the two is inconsistent!"},
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--devices", "all"},
         "Please input the AC Name information!"},
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname", "AC", "--dns2",
          "dns.example", "--devices", "all"},
         "The Secondary DNS is invalid!"},
        // The DNS box's hint is no address, and no way to say "no DNS" either.
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname", "AC", "--dns1",
          "e.g. 8.8.8.8", "--devices", "all"},
         "The Primary DNS is invalid!"},
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname", "AC"},
         "--devices all"},
        {{"send-config", "--file", "/no/such/file.xml", "--devices", "all"},
         "'/no/such/file.xml' was not found"},
        {{"send-logo", "--file", "/etc/hostname", "--devices", "02:5A:00:00:00:09"},
         "device 02:5A:00:00:00:09 was not found by the scan"},
        {{"send-logo", "--file", "/etc/hostname", "--devices", "02:5A:00:00:00"},
         "is not a MAC address"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--simulate", "2", "--sim-clock-rate",
                                         test::kFastSimClock};
        args.insert(args.end(), c.args.begin(), c.args.end());
        process_result run = RunProgram(CliCommand(home.Path(), args));
        EXPECT_EQ(run.exit_code, 2) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(RunLogEntries(home.Path(), "Success.txt"), 0u);
}

TEST(CliApplyOverVeth, AConfigurationFileSurvivesLossAndDuplicationOnEveryDevice) {
    test::VethPair veth;
    PLINDAR_REQUIRE_VETH(veth);
    test::TempFolder home;
    test::TempFolder store;
    std::string config = home.Path() + "config.xml";
    {
        std::mt19937 random(42);
        std::string content(100 * 1000, '\0');
        for (char& byte : content) {
            byte = static_cast<char>(random() & 0xFF);
        }
        std::ofstream(config, std::ios::binary) << content;
    }
    // A chunk fails only when all five of its copies or their acknowledgements are
    // lost. At 1% each way that is about 3e-9 per chunk, so chance cannot fail this
    // test, yet some thirty frames of the run are lost and resent. (At 3% the odds
    // were about one run in five hundred of a device failing for good: the resend
    // budget at work, not a fault.)
    BackgroundProcess devsim({StagedProgram("plindar-devsim"),
                              "--interface",
                              veth.Devices(),
                              "--count",
                              "16",
                              "--rx-loss",
                              "0.01",
                              "--tx-loss",
                              "0.01",
                              "--rx-dup",
                              "0.02",
                              "--tx-dup",
                              "0.02",
                              "--seed",
                              "7",
                              "--report-copies",
                              "3",
                              "--lossless-discovery",
                              "--store",
                              store.Path()});
    ASSERT_TRUE(devsim.WaitForLine("ready"));
    process_result run =
        RunProgram(CliCommand(home.Path(), {"--adapter", veth.Host(), "send-config", "--file",
                                            config, "--devices", "all", "--json"}));
    std::string summary;
    EXPECT_EQ(devsim.Stop(&summary), 0);
    // What both ends saw, for a failure that a loaded machine may show only once.
    std::string diagnostic = std::filesystem::exists(home.Path() + "Diagnostic.log")
                                 ? test::ReadWholeFile(home.Path() + "Diagnostic.log")
                                 : "";
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err << summary << "\n" << diagnostic;
    EXPECT_EQ(test::CountOf(run.out, "\"config\": {\"code\": 2, \"text\": \"Operate success\"}"),
              16u)
        << run.out;

    std::string source = test::ReadWholeFile(config);
    size_t devices = 0;
    for (const auto& folder : std::filesystem::directory_iterator(store.Path())) {
        ++devices;
        EXPECT_TRUE(test::ReadWholeFile((folder.path() / "para.1").string()) == source)
            << folder.path();
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "para.2")) << folder.path();
    }
    EXPECT_EQ(devices, 16u);

    std::smatch losses;
    ASSERT_TRUE(std::regex_search(summary, losses, std::regex("lost in (\\d+), lost out (\\d+)")))
        << summary;
    EXPECT_GT(std::stoul(losses[1].str()), 0u) << summary;
    EXPECT_GT(std::stoul(losses[2].str()), 0u) << summary;

    // Each device sent its report three times (some copies duplicated on the
    // way): one run-log entry per device all the same.
    std::smatch reports;
    ASSERT_TRUE(std::regex_search(summary, reports, std::regex("reports (\\d+)"))) << summary;
    EXPECT_GT(std::stoul(reports[1].str()), 16u);
    EXPECT_EQ(RunLogEntries(home.Path(), "Success.txt"), 16u);
}

// Every .csv file under the home's Receipts folder.
std::vector<std::filesystem::path> Receipts(const std::string& home) {
    std::vector<std::filesystem::path> found;
    std::filesystem::path folder = home + "Receipts";
    if (!std::filesystem::exists(folder)) {
        return found;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(CliApply, ARunPrintsItsReceiptWritesTheCopyAndCountsEachDevicesTransfer) {
    test::TempFolder home;
    const std::string config = home.Path() + "my config.xml";
    const std::string content(2500, 'x');  // three chunks
    std::ofstream(config, std::ios::binary) << content;
    const std::string copy = home.Path() + "copies/run.csv";
    process_result run = RunProgram(CliCommand(
        home.Path(), {"--simulate", "2", "--sim-clock-rate", test::kFastSimClock, "send-config",
                      "--file", config, "--devices", "all", "--json", "--receipt", copy}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(test::CountOf(run.out, "\"transfers\": 1, \"bytes\": 2500, \"retransmissions\": 0"),
              2u)
        << run.out;
    EXPECT_NE(run.err.find("2/2 devices transferred, 0 awaiting a report, 4.9 KiB acknowledged"),
              std::string::npos)
        << run.err;
    std::smatch receipt;
    ASSERT_TRUE(std::regex_search(run.out, receipt, std::regex("\"receipt\": \"([^\"]+)\"")))
        << run.out;
    const std::vector<std::filesystem::path> written = Receipts(home.Path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].string(), receipt[1].str());
    EXPECT_TRUE(
        std::regex_search(written[0].filename().string(), std::regex(R"(^\d{6}-config\.csv$)")));
    const std::string text = test::ReadWholeFile(written[0].string());
    EXPECT_EQ(test::ReadWholeFile(copy), text);
    // The file's base name and the SHA-256 of the bytes sent, on both rows.
    EXPECT_EQ(test::CountOf(text, ",config,my config.xml," +
                                      Sha256Hex(content.data(), content.size()) + ",,,,,"),
              2u)
        << text;
    EXPECT_EQ(
        test::CountOf(text, ",1,2500,0,success,2,Operate success,success,Operate success\r\n"), 2u)
        << text;
}

// A script's loop until a batch is done: the receipt one run writes selects the
// devices the next run sends to, until nothing is left.
TEST(CliApply, EachRetryTakesTheFailedDevicesOfTheReceiptThePreviousRunWrote) {
    test::TempFolder home;
    const std::vector<std::string> devices = {
        "--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "--sim-lockcode", "Zz99"};
    auto antitheft = [&](const std::string& lockcode, const std::string& selection,
                         const std::string& receipt) {
        std::vector<std::string> args = devices;
        args.insert(args.end(), {"antitheft", "--lockcode", lockcode, "--confirm", lockcode,
                                 "--disable", "--devices", selection, "--json"});
        if (!receipt.empty()) {
            args.insert(args.end(), {"--receipt", receipt});
        }
        return RunProgram(CliCommand(home.Path(), args));
    };
    const std::string first = home.Path() + "first.csv";
    process_result run = antitheft("Ab12", "02:5A:00:00:00:01,02:5A:00:00:00:03", first);
    ASSERT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.out.find("\"total\": 2, \"succeeded\": 0, \"failed\": 2"), std::string::npos)
        << run.out;

    const std::string second = home.Path() + "second.csv";
    run = antitheft("Zz99", "failed:" + first, second);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"total\": 2, \"succeeded\": 2, \"failed\": 0"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("02:5A:00:00:00:01"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("02:5A:00:00:00:03"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("02:5A:00:00:00:02"), std::string::npos) << run.out;

    run = antitheft("Zz99", "failed:" + second, "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("nothing to send"), std::string::npos) << run.out;
}

TEST(CliApply, ARunKilledMidwayLeavesNoHalfReceipt) {
    test::TempFolder home;
    // Silent devices keep the workers retransmitting for about 5 s after the scan,
    // on a clock three times faster: still far longer than the kill takes to come.
    std::string command;
    for (const std::string& word :
         CliCommand(home.Path(), {"--simulate", "4", "--sim-clock-rate", "3", "--sim-silent",
                                  "send-logo", "--file", "/etc/hostname", "--devices", "all"})) {
        command += "'" + word + "' ";
    }
    // The progress lines go to stderr; the shell hands them over and becomes the CLI.
    BackgroundProcess cli({"/bin/sh", "-c", "exec " + command + "2>&1"});
    ASSERT_TRUE(cli.WaitForLine("devices transferred", 60));
    cli.Kill();
    for (const std::filesystem::path& file : Receipts(home.Path())) {
        ADD_FAILURE() << "left behind: " << file;
    }
}

}  // namespace
}  // namespace plindar
