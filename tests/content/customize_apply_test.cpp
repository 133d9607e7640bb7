// Customization runs: each device gets its own configuration file, written before
// its worker starts, and the logo.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/apply_jobs.h"
#include "content/config_xml.h"
#include "protocol/frame_format.h"
#include "protocol/transmit_test_fixture.h"

namespace plindar {
namespace {

using test::TransmitFixture;
using test::WaitFor;

// A template with one WAN entry and CR LF line ends. Expected device files are derived by
// rewriting this same string, and the copy case compares against it unchanged.
const char kConfig[] =
    "<Config>\r\n"
    "  <Value Name=\"LOID_OLD\" Value=\"template-loid\"/>\r\n"
    "  <Value Name=\"SUSER_PASSWORD\" Value=\"admin\"/>\r\n"
    "  <Dir Name=\"ATM_VC_TBL\">\r\n"
    "    <Value Name=\"WanName\" Value=\"INTERNET\"/>\r\n"
    "    <Value Name=\"vid\" Value=\"100\"/>\r\n"
    "    <Value Name=\"ChannelMode\" Value=\"1\"/>\r\n"
    "  </Dir>\r\n"
    "</Config>\r\n";

class CustomizeApplyTest : public TransmitFixture {
protected:
    // Returns the content of the first received transfer of this frame type from the given device.
    // It returns "<nothing>" when there is none, so a missing transfer cannot match an empty
    // expectation.
    std::string ReceivedBy(size_t device, uint16_t type) {
        for (const sim_transfer_record& record : Received()) {
            if (record.device == MacBytes(device) && record.type == type) {
                return std::string(record.content.begin(), record.content.end());
            }
        }
        return "<nothing>";
    }

    // Checks one status column, chosen by member pointer, over the first devices rows. With zero
    // devices it is true.
    bool AllSucceeded(size_t devices, int32_t ap_info_stu::*column) {
        for (size_t i = 0; i < devices; ++i) {
            if (Row(i).*column != STATUS_OPERATE_SUCCESS) {
                return false;
            }
        }
        return true;
    }
};

// Mode 3 sends both the configuration and the logo. Each record differs in loid and first vid, so
// a device given another device's file would fail the comparison.
TEST_F(CustomizeApplyTest, EachDeviceReceivesItsOwnRewrittenFileAndTheLogo) {
    sim_device_options options;
    options.count = 3;
    StartDevices(options);
    customize_run run;
    run.program_folder = folder_.Path();
    run.chosen_xml = WriteFile("config.xml", kConfig);
    run.logo_path = WriteFile("logo.jpg", Pattern(3000));
    run.mode = 3;
    run.sheet_generated = true;
    custom_value_stu templ{};
    ASSERT_TRUE(ParseTemplateXml(run.chosen_xml, &templ));
    // The band flag comes from the template, and every device's rewrite uses it.
    run.dual_band = templ.dualBand;
    for (int i = 0; i < 3; ++i) {
        custom_value_stu values = templ;
        std::snprintf(values.loid, sizeof(values.loid), "loid-of-%d", i);
        std::snprintf(values.vid[0], sizeof(values.vid[0]), "%d", 200 + i);
        run.records.push_back(values);
    }
    std::vector<std::string> macs = {Mac(0), Mac(1), Mac(2)};
    // MACs pair with run.records by position, so device i gets record i.
    apply_start started = StartCustomizeJobs(*manager_, *store_, macs, run);
    ASSERT_TRUE(started.ok) << started.message;
    EXPECT_TRUE(started.warnings.empty());
    ASSERT_TRUE(WaitForWorkers());
    ASSERT_TRUE(WaitFor([&] {
        return AllSucceeded(3, &ap_info_stu::para_status) &&
               AllSucceeded(3, &ap_info_stu::logo_status);
    }));
    for (size_t i = 0; i < 3; ++i) {
        // Device i's expected file is the template rewritten with record i. The same text must
        // arrive as its PARA transfer and be on disk at DeviceXmlPath.
        std::string expected = RewriteXmlText(run.dual_band, run.records[i], kConfig);
        EXPECT_EQ(ReceivedBy(i, FRAME_TYPE_PARA), expected) << i;
        EXPECT_EQ(test::ReadWholeFile(DeviceXmlPath(folder_.Path(), Mac(i))), expected) << i;
        EXPECT_NE(expected.find("loid-of-" + std::to_string(i)), std::string::npos);
        EXPECT_EQ(ReceivedBy(i, FRAME_TYPE_LOGO), Pattern(3000)) << i;
    }
}

// Mode 2 sends only the configuration, and without sheet_generated every device gets kConfig
// unchanged. The logo status stays waiting.
TEST_F(CustomizeApplyTest, WithoutASheetEveryDeviceGetsAnIdenticalCopyAndModeOneSendsOnlyTheLogo) {
    sim_device_options options;
    options.count = 2;
    StartDevices(options);
    customize_run run;
    run.program_folder = folder_.Path();
    run.chosen_xml = WriteFile("config.xml", kConfig);
    run.mode = 2;
    apply_start started = StartCustomizeJobs(*manager_, *store_, {Mac(0), Mac(1)}, run);
    ASSERT_TRUE(started.ok) << started.message;
    ASSERT_TRUE(WaitForWorkers());
    ASSERT_TRUE(WaitFor([&] { return AllSucceeded(2, &ap_info_stu::para_status); }));
    EXPECT_EQ(ReceivedBy(0, FRAME_TYPE_PARA), kConfig);
    EXPECT_EQ(ReceivedBy(1, FRAME_TYPE_PARA), kConfig);
    EXPECT_EQ(Row(0).logo_status, STATUS_WAIT_OPERATE);

    // Mode 1 sends only the logo. Device 1's para_status is reset to waiting, and no configuration
    // goes out, so the total is two PARA transfers plus one LOGO.
    run.mode = 1;
    run.logo_path = WriteFile("logo.jpg", Pattern(100));
    started = StartCustomizeJobs(*manager_, *store_, {Mac(1)}, run);
    ASSERT_TRUE(started.ok);
    ASSERT_TRUE(WaitFor([&] { return Row(1).logo_status == STATUS_OPERATE_SUCCESS; }));
    EXPECT_EQ(Row(1).para_status, STATUS_WAIT_OPERATE);  // reset, and not sent
    EXPECT_EQ(Received().size(), 3u);
}

TEST_F(CustomizeApplyTest, FilesThatCannotBeSentWholeAreRefusedBeforeAnythingIsTouched) {
    sim_device_options options;
    options.count = 1;
    StartDevices(options);
    const std::string fifo = folder_.Path() + "pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: the sizes cost no disk. One byte more than the last chunk number
    // can carry wraps the sequence, and the device keeps only the tail.
    const std::string at_limit = folder_.Path() + "at_limit.bin";
    const std::string over_limit = folder_.Path() + "over_limit.bin";
    // Both files start empty and are grown by truncate. The one of exactly kMaxTransferBytes
    // passes, and one byte more is refused.
    std::ofstream(at_limit, std::ios::binary).close();
    std::ofstream(over_limit, std::ios::binary).close();
    ASSERT_EQ(truncate(at_limit.c_str(), static_cast<off_t>(kMaxTransferBytes)), 0);
    ASSERT_EQ(truncate(over_limit.c_str(), static_cast<off_t>(kMaxTransferBytes + 1)), 0);
    EXPECT_EQ(CheckFileToSend(at_limit, JOB_PARA), "");

    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {over_limit, "'" + over_limit +
                         "' is larger than one transfer can carry (at most 67107840 bytes, 65535 "
                         "chunks of 1024 bytes)"},
        {folder_.Path(), "'" + folder_.Path() + "' is a directory"},
        {fifo, "'" + fifo + "' is not a regular file"},
        {folder_.Path() + "missing.xml", "'" + folder_.Path() + "missing.xml' was not found"},
        {folder_.Path() + std::string(kJobPathSize, 'p'),
         "The configuration file path is too long!"},
    };
    // CheckFileToSend and SendFiles must give the same message. SendFiles must fail with no job
    // started and device 0's status unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFileToSend(c.path, JOB_PARA), c.message);
        apply_start started = SendFiles(*manager_, *store_, {Mac(0)}, JOB_PARA, "", c.path);
        EXPECT_FALSE(started.ok) << c.path;
        EXPECT_EQ(started.message, c.message);
        EXPECT_TRUE(started.started.empty());
        EXPECT_EQ(Row(0).para_status, STATUS_WAIT_OPERATE) << "statuses untouched";
    }
    // The logo check refuses the same file with the size message. "is larger than" starts after
    // the opening quote, the path, the closing quote and a space, at path size + 3.
    EXPECT_EQ(CheckFileToSend(over_limit, JOB_LOGO).find("is larger than"), over_limit.size() + 3);
    // No frame was sent for any refused case.
    EXPECT_EQ(Counters().frames_sent.load(), 0u);
}

// What a front end checks before its scan, when the devices are not known and the
// logo may still be to be cropped into the program folder: nothing is written, and
// every refusal is the one the run itself would meet after the scan.
TEST(CheckCustomizeRunTest, RefusesWhatTheRunWouldRefuseWithoutWritingAnything) {
    test::TempFolder folder;
    const std::string config = folder.Path() + "config.xml";
    std::ofstream(config, std::ios::binary) << kConfig;
    const std::string over_limit = folder.Path() + "over_limit.xml";
    std::ofstream(over_limit, std::ios::binary).close();
    ASSERT_EQ(truncate(over_limit.c_str(), static_cast<off_t>(kMaxTransferBytes + 1)), 0);
    // A folder whose own path fits a job, but not with "ModifyXml/", a MAC without
    // its colons and ".xml" (26 characters) after it.
    const std::string long_folder =
        folder.Path() + std::string(kJobPathSize - 20 - folder.Path().size() - 1, 'h') + "/";
    // This logo path in ModifyPicture does not exist yet and is still accepted.
    const std::string unwritten_logo = folder.Path() + "ModifyPicture/logo-00-00-00.jpg";
    const std::vector<std::string> stand_in = {kStandInMac};

    const struct {
        const char* name;
        std::string program_folder, chosen_xml, logo_path;
        int mode;
        std::string message;
    } cases[] = {
        {"fits", folder.Path(), config, "", 2, ""},
        {"logoStillToBeWritten", folder.Path(), config, unwritten_logo, 3, ""},
        {"logoPathTooLong", folder.Path(), "", unwritten_logo + std::string(kJobPathSize, 'l'), 1,
         "The logo file path is too long!"},
        {"deviceFilePathTooLong", long_folder, config, "", 2,
         "The configuration file path is too long!"},
        {"chosenFileTooLarge", folder.Path(), over_limit, "", 2,
         "'" + over_limit +
             "' is larger than one transfer can carry (at most 67107840 bytes, 65535 chunks of "
             "1024 bytes)"},
    };
    for (const auto& c : cases) {
        customize_run run;
        run.program_folder = c.program_folder;
        run.chosen_xml = c.chosen_xml;
        run.logo_path = c.logo_path;
        run.mode = c.mode;
        // The run is checked with kStandInMac alone and with two MACs of the same length, and both
        // must give the same message.
        EXPECT_EQ(CheckCustomizeRun(run, stand_in), c.message) << c.name;
        // A stand-in MAC has the length of every device's.
        EXPECT_EQ(CheckCustomizeRun(run, {"02:5A:00:00:00:01", "02:5A:00:00:00:02"}), c.message)
            << c.name;
    }
    // The check creates neither ModifyXml nor the long folder.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + kModifyXmlFolder));
    EXPECT_FALSE(std::filesystem::exists(long_folder));
}

}  // namespace
}  // namespace plindar
