// The command line against hostile input and faults: every bad input refused
// before a scan with a message naming it, a bad program folder touched not at all,
// and a run stopped by a signal shutting down in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/csv_reader.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

using test::BackgroundProcess;
using test::CliCommand;
using test::ErrorOutput;
using test::process_result;
using test::RunProgram;
using test::StagedProgram;

// No simulated device has this MAC: an input that slipped past the checks would
// end in "not found by the scan" instead of its own message.
const char kAbsentDevice[] = "02:5A:00:00:00:99";
constexpr uint64_t kOverTransferLimit = uint64_t{65535} * 1024 + 1;

std::string WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// An image the logo preparation reads: one larger than the logo is cropped into a
// new file in the program folder, a smaller one is sent as it is.
std::string WritePpm(const std::string& path, int width, int height) {
    return WriteFile(path, "P6\n" + std::to_string(width) + " " + std::to_string(height) +
                               "\n255\n" + std::string(size_t(width) * height * 3, '\x80'));
}

TEST(CliHostileInput, EveryBadInputIsRefusedBeforeTheScanNamingIt) {
    test::TempFolder home;
    const std::string fifo = home.Path() + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing, so that a program that opens the FIFO after all gets
    // past the open and fails on its message, instead of waiting for good with
    // its stop signals blocked.
    const int fifo_writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo_writer, 0);
    const std::string big = WriteFile(home.Path() + "big.bin", "");
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kOverTransferLimit)), 0);
    const std::string victim = WriteFile(home.Path() + "victim.xml", "<Config>\r\n</Config>\r\n");
    const std::string folder = home.Path() + "folder";
    std::filesystem::create_directory(folder);
    const std::string long_path = home.Path() + std::string(300, 'p');
    // The sizes the configuration file's own limit let through, up to 64 MiB.
    std::vector<std::string> big_configs;
    for (uint64_t size : {kOverTransferLimit, uint64_t{64} * 1024 * 1024}) {
        big_configs.push_back(
            WriteFile(home.Path() + "config-" + std::to_string(size) + ".xml", "<Config>\r\n"));
        ASSERT_EQ(truncate(big_configs.back().c_str(), static_cast<off_t>(size)), 0);
    }
    // A logo sent as it is, whose path is longer than a job carries.
    const std::string logo_folder = home.Path() + std::string(200, 'l') + "/";
    std::filesystem::create_directory(logo_folder);
    const std::string long_logo =
        WritePpm(logo_folder + std::string(277 - logo_folder.size() - 4, 'n') + ".ppm", 100, 30);
    const std::string wide_logo = WritePpm(home.Path() + "wide.ppm", 400, 120);
    // A program folder in which the files a run writes get paths longer than a job
    // carries: the per-device configuration files and the cropped logo.
    const std::string long_home = home.Path() + std::string(230, 'h') + "/";
    // Inputs an output path could replace; a hard link is the same file by
    // another name.
    const std::string victim_link = home.Path() + "victim-link.xml";
    ASSERT_EQ(link(victim.c_str(), victim_link.c_str()), 0);
    const std::string sheet = home.Path() + "sheet.xls";
    const std::string list = home.Path() + "list.txt";
    const std::string receipt = home.Path() + "receipt.csv";
    const std::map<std::string, std::string> kept = {
        {sheet, "sheet"},
        {list, "02:5A:00:00:00:01\n"},
        {receipt, "mac,result\r\n02:5A:00:00:00:01,failed\r\n"},
    };
    for (const auto& [path, content] : kept) {
        WriteFile(path, content);
    }

    const struct {
        std::vector<std::string> args;
        std::string message;
        std::string home = {};  // the program folder when not the test's
    } cases[] = {
        {{"send-config", "--file", fifo}, "'" + fifo + "' is not a regular file"},
        {{"send-logo", "--file", fifo}, "'" + fifo + "' is not a regular file"},
        {{"customize", "--config", fifo}, "'" + fifo + "' is not a regular file"},
        {{"customize", "--logo", fifo}, "'" + fifo + "' is not a regular file"},
        {{"sheet", "--config", fifo}, "'" + fifo + "' is not a regular file"},
        {{"send-config", "--file", folder}, "'" + folder + "' is a directory"},
        {{"customize", "--config", victim, "--sheet", home.Path() + "missing.xls"},
         "'" + home.Path() + "missing.xls' was not found"},
        {{"customize", "--logo", home.Path() + "missing.png"},
         "'" + home.Path() + "missing.png' was not found"},
        {{"send-config", "--file", long_path}, "The configuration file path is too long!"},
        {{"send-config", "--file", big}, "'" + big + "' is larger than one transfer can carry"},
        {{"sheet", "--config", victim, "--out", victim}, "is the same file as an input"},
        // A receipt written over an input, by its own name or another.
        {{"send-config", "--file", victim, "--receipt", victim},
         "--receipt '" + victim + "' is the same file as an input (--file)"},
        {{"send-logo", "--file", victim, "--receipt", victim_link},
         "--receipt '" + victim_link + "' is the same file as an input (--file)"},
        {{"customize", "--config", victim, "--receipt", victim_link},
         "--receipt '" + victim_link + "' is the same file as an input (--config)"},
        {{"customize", "--config", victim, "--sheet", sheet, "--receipt", sheet},
         "--receipt '" + sheet + "' is the same file as an input (--sheet)"},
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname", "AC", "--devices",
          "@" + list, "--receipt", list},
         "--receipt '" + list + "' is the same file as an input (--devices)"},
        {{"send-config", "--file", victim, "--devices", "failed:" + receipt, "--receipt", receipt},
         "--receipt '" + receipt + "' is the same file as an input (--devices)"},
        {{"customize", "--config", big_configs[0]},
         "'" + big_configs[0] + "' is larger than one transfer can carry"},
        {{"customize", "--config", big_configs[1]},
         "'" + big_configs[1] + "' is larger than one transfer can carry"},
        {{"customize", "--logo", long_logo}, "The logo file path is too long!"},
        {{"customize", "--config", victim}, "The configuration file path is too long!", long_home},
        {{"customize", "--logo", wide_logo}, "The logo file path is too long!", long_home},
        // The files --devices reads its devices from.
        {{"send-config", "--file", victim, "--devices", "@" + fifo},
         "the device list '" + fifo + "' is not a regular file"},
        {{"send-logo", "--file", victim, "--devices", "@" + folder},
         "the device list '" + folder + "' is a directory"},
        {{"customize", "--config", victim, "--devices", "@" + home.Path() + "missing.txt"},
         "the device list '" + home.Path() + "missing.txt' was not found"},
        {{"send-config", "--file", victim, "--devices", "failed:" + fifo},
         "receipt '" + fifo + "' is not a regular file"},
        {{"customize", "--config", victim, "--devices", "failed:" + folder},
         "receipt '" + folder + "' is a directory"},
        {{"sheet", "--config", victim, "--devices", "failed:" + home.Path() + "missing.csv"},
         "receipt '" + home.Path() + "missing.csv' was not found"},
        {{"antitheft", "--lockcode", std::string(100, '\x80'), "--confirm",
          std::string(100, '\x80'), "--acname", "AC"},
         "The Lock Code is not valid UTF-8 text!"},
        {{"antitheft", "--lockcode", "a\xFF\xFE", "--confirm", "a\xFF\xFE", "--acname", "AC"},
         "The Lock Code is not valid UTF-8 text!"},
        {{"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname", "AC\xE9"},
         "The AC Name is not valid UTF-8 text!"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--simulate", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (std::find(c.args.begin(), c.args.end(), "--devices") == c.args.end()) {
            args.insert(args.end(), {"--devices", kAbsentDevice});
        }
        process_result run = RunProgram(CliCommand(c.home.empty() ? home.Path() : c.home, args));
        EXPECT_EQ(run.exit_code, 2) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not found by the scan"), std::string::npos) << run.err;
    }
    EXPECT_EQ(test::ReadWholeFile(victim), "<Config>\r\n</Config>\r\n");
    for (const auto& [path, content] : kept) {
        EXPECT_EQ(test::ReadWholeFile(path), content) << path;
    }
    close(fifo_writer);
}

TEST(CliHostileInput, AProgramFolderThatCannotBeUsedIsNamedAndLeftAlone) {
    test::TempFolder base;
    chmod(base.Path().c_str(), 0755);
    const std::string file_home = WriteFile(base.Path() + "a-file", "kept");
    const std::string locked_home = base.Path() + "locked";
    std::filesystem::create_directory(locked_home);
    chmod(locked_home.c_str(), 0555);

    struct home_case {
        std::vector<std::string> prefix;  // how the program is started
        std::string home;
        std::string message;
    };
    std::vector<home_case> cases = {
        {{}, file_home, "program folder '" + file_home + "' is not a folder"},
    };
    if (geteuid() == 0) {
        // Root writes anywhere; the unwritable folder needs a user it refuses.
        cases.push_back({{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                         locked_home,
                         "program folder '" + locked_home + "' cannot be written"});
    } else {
        cases.push_back(
            {{}, locked_home, "program folder '" + locked_home + "' cannot be written"});
    }
    // The folder is checked whatever names it.
    enum class HomeGiven { kOption, kEnvironment };
    for (const home_case& c : cases) {
        for (HomeGiven given : {HomeGiven::kOption, HomeGiven::kEnvironment}) {
            for (std::vector<std::string> args :
                 {std::vector<std::string>{"--simulate", "2", "scan"},
                  std::vector<std::string>{"template", "list"}}) {
                std::vector<std::string> argv = c.prefix;
                if (given == HomeGiven::kEnvironment) {
                    argv.insert(argv.end(), {"/usr/bin/env", "PLINDAR_HOME=" + c.home});
                }
                argv.push_back(StagedProgram("plindar-cli"));
                if (given == HomeGiven::kOption) {
                    argv.insert(argv.end(), {"--home", c.home});
                }
                argv.insert(argv.end(), args.begin(), args.end());
                process_result run = RunProgram(argv);
                SCOPED_TRACE(c.home + (given == HomeGiven::kOption ? " by --home " : " by env ") +
                             args[0]);
                EXPECT_EQ(run.exit_code, 2) << run.err;
                EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
                EXPECT_EQ(run.err.find("database"), std::string::npos) << run.err;
                EXPECT_EQ(run.out, "") << "no scan ran";
            }
        }
    }
    EXPECT_EQ(test::ReadWholeFile(file_home), "kept");
    EXPECT_TRUE(std::filesystem::is_empty(locked_home));
}

TEST(CliHostileInput, ASignalStopsTheTransfersAndReportsWhatEachDeviceReached) {
    const struct {
        int signal;
        int exit_code;
        const char* name;
    } cases[] = {
        {SIGINT, 130, "SIGINT"},
        {SIGTERM, 143, "SIGTERM"},
    };
    for (const auto& c : cases) {
        test::TempFolder home;
        const std::string file = WriteFile(home.Path() + "config.xml", std::string(64 * 1024, 'x'));
        // Silent devices never acknowledge, so the transfers are still running
        // when the signal comes.
        BackgroundProcess cli(
            CliCommand(home.Path(), {"--simulate", "3", "--sim-silent", "send-config", "--file",
                                     file, "--devices", "all"}),
            ErrorOutput::kWithOutput);
        ASSERT_TRUE(cli.WaitForLine("devices transferred", 60)) << c.name;
        std::string rest;
        EXPECT_EQ(cli.Stop(&rest, c.signal), c.exit_code) << rest;
        EXPECT_NE(rest.find(std::string("stopped by ") + c.name), std::string::npos) << rest;
        for (const char* mac : {"02:5A:00:00:00:01", "02:5A:00:00:00:02", "02:5A:00:00:00:03"}) {
            EXPECT_NE(rest.find(mac), std::string::npos) << mac << " missing from\n" << rest;
        }
        EXPECT_NE(rest.find("0 of 3 devices succeeded."), std::string::npos) << rest;
        EXPECT_FALSE(test::FileExists(home.Path() + "data.mdb")) << "the store was left behind";
        // The stopped run still has its receipt, every device in it as stopped.
        const std::string marker = "Receipt: ";
        const size_t at = rest.find(marker);
        ASSERT_NE(at, std::string::npos) << rest;
        const std::string receipt =
            rest.substr(at + marker.size(), rest.find('\n', at) - at - marker.size());
        std::vector<std::vector<std::string>> records;
        std::string error;
        ASSERT_TRUE(test::ReadCsvWithPython(receipt, &records, &error)) << error;
        ASSERT_EQ(records.size(), 4u) << "a header and three devices";
        const std::vector<std::string>& header = records[0];
        const auto column = [&](const char* name) {
            return std::find(header.begin(), header.end(), name) - header.begin();
        };
        for (size_t row = 1; row < records.size(); ++row) {
            EXPECT_EQ(records[row][column("transfer_result")], "stopped") << row;
            EXPECT_EQ(records[row][column("result")], "failed") << row;
        }
    }
}

}  // namespace
}  // namespace plindar
