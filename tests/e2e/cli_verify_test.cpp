// verify as an operator runs it after a customization: every device verified, and
// the outcomes of a device that differs, one that is gone and a file changed since.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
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

const char kWirelessConfig[] =
    "<Config>\r\n"
    "  <Value Name=\"SSID\" Value=\"shop-5g\"/>\r\n"
    "  <Value Name=\"WLAN_WPA_PSK\" Value=\"five-key-123\"/>\r\n"
    "  <Value Name=\"WLAN1_SSID\" Value=\"shop-24g\"/>\r\n"
    "  <Value Name=\"WLAN1_WPA_PSK\" Value=\"two-key-456\"/>\r\n"
    "</Config>\r\n";

class CliVerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = home_.Path() + "device.xml";
        std::ofstream(config_, std::ios::binary) << kWirelessConfig;
    }
    process_result Run(std::vector<std::string> link, const std::vector<std::string>& command) {
        link.insert(link.end(), command.begin(), command.end());
        return RunProgram(CliCommand(home_.Path(), link));
    }
    std::vector<std::string> VerifyReceipts() const {
        std::vector<std::string> found;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(home_.Path() + "Receipts")) {
            if (entry.path().filename().string().ends_with("-verify.csv")) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
    test::TempFolder home_;
    std::string config_;
};

// Simulated devices are made anew by every run, so a second run meets devices
// that never received the file: they differ, which is what verify must say.
TEST_F(CliVerifyTest, DevicesThatNeverAppliedTheFileDifferAndNoKeyIsShownWhole) {
    // Outcomes, not seconds: each run's scan settles on the segment's faster clock.
    const std::vector<std::string> link = {"--simulate", "2", "--sim-clock-rate",
                                           test::kFastSimClock};
    process_result none = Run(link, {"verify"});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.err.find("there is no customize receipt"), std::string::npos) << none.err;

    ASSERT_EQ(Run(link, {"customize", "--config", config_, "--devices", "all"}).exit_code, 0);
    process_result verify = Run(link, {"verify", "--json"});
    EXPECT_EQ(verify.exit_code, 1) << verify.err;
    EXPECT_EQ(test::CountOf(verify.out, "\"result\": \"differs\""), 2u) << verify.out;
    EXPECT_EQ(
        test::CountOf(verify.out, "\"fields\": [\"ssid2\", \"ssid5\", \"wpakey2\", \"wpakey5\"]"),
        2u)
        << verify.out;
    EXPECT_NE(verify.out.find("wpakey5 f\u2026"
                              "3 (12 characters)"),
              std::string::npos)
        << verify.out;
    ASSERT_EQ(VerifyReceipts().size(), 1u);
    for (const std::string& text : {verify.out, test::ReadWholeFile(VerifyReceipts()[0])}) {
        EXPECT_EQ(text.find("five-key-123"), std::string::npos) << text;
        EXPECT_EQ(text.find("two-key-456"), std::string::npos) << text;
    }
}

TEST_F(CliVerifyTest, CustomizedDevicesVerifyOverVethAndEachFaultHasItsOutcome) {
    test::VethPair veth;
    PLINDAR_REQUIRE_VETH(veth);
    const std::vector<std::string> link = {"--adapter", veth.Host()};
    {
        BackgroundProcess devsim(
            {StagedProgram("plindar-devsim"), "--interface", veth.Devices(), "--count", "3"});
        ASSERT_TRUE(devsim.WaitForLine("ready"));
        process_result customize =
            Run(link, {"customize", "--config", config_, "--devices", "all"});
        ASSERT_EQ(customize.exit_code, 0) << customize.out << customize.err;
        process_result verify = Run(link, {"verify", "--json"});
        devsim.Stop();
        EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
        EXPECT_EQ(test::CountOf(verify.out, "\"result\": \"verified\""), 3u) << verify.out;
        EXPECT_NE(verify.out.find("\"total\": 3, \"verified\": 3"), std::string::npos)
            << verify.out;
    }

    // Device 1's file edited after the run; the devices restarted without the file
    // (they report what they had), and device 3 no longer on the segment.
    std::ofstream(home_.Path() + "ModifyXml/025A00000001.xml", std::ios::app) << "<!-- -->";
    BackgroundProcess devsim(
        {StagedProgram("plindar-devsim"), "--interface", veth.Devices(), "--count", "2"});
    ASSERT_TRUE(devsim.WaitForLine("ready"));
    process_result verify = Run(link, {"verify"});
    devsim.Stop();
    EXPECT_EQ(verify.exit_code, 1) << verify.out << verify.err;
    const struct {
        const char* line;
    } expected[] = {
        {"02:5A:00:00:00:01  file changed"},
        {"02:5A:00:00:00:02  differs       ssid2 'shop-24g' reported 'Zorvu_2G_000002'"},
        {"02:5A:00:00:00:03  not found"},
        {"0 of 3 devices verified."},
    };
    for (const auto& e : expected) {
        EXPECT_NE(verify.out.find(e.line), std::string::npos) << e.line << "\n" << verify.out;
    }
    EXPECT_EQ(VerifyReceipts().size(), 2u);
}

}  // namespace
}  // namespace plindar
