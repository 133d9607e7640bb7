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
#include <sstream>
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

// An image the logo preparation reads: it is no JPEG, so it is written as a new
// file in the program folder, cropped when it is larger than the logo.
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
    // A logo sent as it is (a plain baseline JPEG that fits), whose path is longer
    // than a job carries.
    const std::string logo_folder = home.Path() + std::string(200, 'l') + "/";
    std::filesystem::create_directory(logo_folder);
    const std::string long_logo =
        WriteFile(logo_folder + std::string(277 - logo_folder.size() - 4, 'n') + ".jpg",
                  test::ReadWholeFile(std::string(PLINDAR_LOGO_FIXTURES) + "baseline-40x20.jpg"));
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
        std::vector<std::string> args = {"--simulate", "2", "--sim-clock-rate",
                                         test::kFastSimClock};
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

TEST(CliHostileInput, TemplateSaveRefusesWhatTheApplyWouldRefuseWithItsMessage) {
    test::TempFolder home;
    const struct {
        std::vector<std::string> values;
        const char* message;
    } cases[] = {
        {{"--acname", "a\"b"}, "The input AC Name cannot contain the characters \" or \\ "},
        {{"--acname", "AC", "--dns1", "1.2.3"}, "The Primary DNS is invalid!"},
        {{"--acname", "AC", "--dns2", "dns.google"}, "The Secondary DNS is invalid!"},
        {{"--acname", "AC", "--dns1", "e.g. 8.8.8.8"}, "The Primary DNS is invalid!"},
        {{"--acname", std::string(40, 'a')}, "The AC Name can have at most 32 characters!"},
        {{"--acname", "AC\x7F"}, "The AC Name cannot contain control characters!"},
        {{"--acname", "A\tC"}, "The AC Name cannot contain control characters!"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"template", "save", "Refused"};
        args.insert(args.end(), c.values.begin(), c.values.end());
        process_result run = RunProgram(CliCommand(home.Path(), args));
        EXPECT_EQ(run.exit_code, 2) << c.message << "\n" << run.err;
        // The Apply's message, word for word.
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
    }
    process_result list = RunProgram(CliCommand(home.Path(), {"template", "list"}));
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.out, "") << "a refused template was stored";

    // A DNS left out is stored as the file form has it and shown as empty again.
    ASSERT_EQ(RunProgram(CliCommand(home.Path(), {"template", "save", "Plain", "--acname", "AC"}))
                  .exit_code,
              0);
    process_result shown =
        RunProgram(CliCommand(home.Path(), {"template", "show", "Plain", "--json"}));
    EXPECT_EQ(shown.out,
              "{\"name\": \"Plain\", \"enable\": 1, \"acname\": \"AC\", \"dns1\": \"\", "
              "\"dns2\": \"\"}\n");
}

std::string BigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data +
           BigEndian(Crc32(type + data));
}

// A sound 40 x 20 grey PNG, its pixels in one stored (uncompressed) deflate block.
std::string SoundPng() {
    constexpr uint32_t kWidth = 40;
    constexpr uint32_t kHeight = 20;
    std::string rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        rows += '\0' + std::string(kWidth, static_cast<char>(y * 12));
    }
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const auto length = static_cast<uint16_t>(rows.size());
    const std::string deflate = std::string("\x78\x01\x01", 3) + static_cast<char>(length & 0xFF) +
                                static_cast<char>(length >> 8) + static_cast<char>(~length & 0xFF) +
                                static_cast<char>((~length >> 8) & 0xFF) + rows +
                                BigEndian((b << 16) | a);
    return std::string("\x89PNG\r\n\x1A\n") +
           PngChunk("IHDR",
                    BigEndian(kWidth) + BigEndian(kHeight) + std::string("\x08\x00\0\0\0", 5)) +
           PngChunk("IDAT", deflate) + PngChunk("IEND", "");
}

// What libgsf and libpng say about a damaged sheet or image is for the diagnostic
// log: the operator's terminal gets the program's own message alone.
TEST(CliHostileInput, DecoderComplaintsAboutADamagedFileGoToTheDiagnosticLog) {
    const std::string sheet =
        test::ReadWholeFile((std::filesystem::path(__FILE__).parent_path().parent_path() /
                             "content" / "fixtures" / "xls" / "operator_typed.xls")
                                .string());
    ASSERT_GT(sheet.size(), 1024u);
    const std::string png = SoundPng();
    std::string bad_crc = png;
    bad_crc[png.find("IEND") - 5] ^= 0x01;  // the last byte of the pixel chunk's CRC

    const struct {
        const char* name;
        std::string file;
        bool is_sheet;
        std::string logged;  // in Diagnostic.log
    } cases[] = {
        {"truncated.xls", sheet.substr(0, sheet.size() / 2), true, "libgsf"},
        {"truncated.png", png.substr(0, png.size() / 2), false, "truncated.png: "},
        {"bad-crc.png", bad_crc, false, "bad-crc.png: IDAT: CRC error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder home;
        const std::string config =
            WriteFile(home.Path() + "device.xml", "<Config>\r\n</Config>\r\n");
        const std::string file = WriteFile(home.Path() + c.name, c.file);
        std::vector<std::string> args = {"--simulate", "1", "--sim-clock-rate",
                                         test::kFastSimClock};
        if (c.is_sheet) {
            args.insert(args.end(), {"check", "--config", config, "--sheet", file});
        } else {
            args.insert(args.end(), {"customize", "--logo", file, "--devices", "all"});
        }
        process_result run = RunProgram(CliCommand(home.Path(), args));
        EXPECT_EQ(run.exit_code, 2) << run.err;
        for (const char* noise : {"CRITICAL", "libgsf", "GLib", "libpng"}) {
            EXPECT_EQ(run.err.find(noise), std::string::npos) << noise << " in\n" << run.err;
        }
        const std::string log = test::ReadWholeFile(home.Path() + "Diagnostic.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // The sound image passes the same way.
    test::TempFolder home;
    const std::string file = WriteFile(home.Path() + "sound.png", png);
    process_result run = RunProgram(
        CliCommand(home.Path(), {"--simulate", "1", "--sim-clock-rate", test::kFastSimClock,
                                 "customize", "--logo", file, "--devices", "all"}));
    EXPECT_EQ(run.exit_code, 0) << run.err;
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

// The words of the table line printed for `mac`, or none.
std::vector<std::string> TableLine(const std::string& output, const std::string& mac) {
    std::vector<std::string> words;
    for (size_t at = output.find(mac); at != std::string::npos; at = output.find(mac, at + 1)) {
        if (at != 0 && output[at - 1] != '\n') {
            continue;  // the MAC inside another line
        }
        std::istringstream line(output.substr(at, output.find('\n', at) - at));
        for (std::string word; line >> word;) {
            words.push_back(word);
        }
        break;
    }
    return words;
}

struct signal_case {
    int signal;
    int exit_code;
    const char* name;
    bool silent;  // devices that never acknowledge: nothing is reached
    size_t file_bytes;
};

void PrintTo(const signal_case& c, std::ostream* out) {
    *out << c.name << (c.silent ? " to silent devices" : " mid-transfer");
}

class CliSignalStop : public ::testing::TestWithParam<signal_case> {};

TEST_P(CliSignalStop, ASignalStopsTheTransfersAndReportsWhatEachDeviceReached) {
    const signal_case& c = GetParam();
    const char* const macs[] = {"02:5A:00:00:00:01", "02:5A:00:00:00:02", "02:5A:00:00:00:03"};
    test::TempFolder home;
    const std::string file = WriteFile(home.Path() + "config.xml", std::string(c.file_bytes, 'x'));
    // A gentler rate than the other runs': the signal must still find silent
    // devices' transfers under way, well inside their shortened budget.
    std::vector<std::string> args = {"--simulate", "3",  "--sim-clock-rate", "3",  "send-config",
                                     "--file",     file, "--devices",        "all"};
    if (c.silent) {
        args.insert(args.begin() + 4, "--sim-silent");
    }
    // The first progress line comes once the transfers are under way; devices
    // that acknowledge are given time to acknowledge some of the file (KiB or MiB).
    BackgroundProcess cli(CliCommand(home.Path(), args), ErrorOutput::kWithOutput);
    ASSERT_TRUE(cli.WaitForLine(c.silent ? "devices transferred" : "iB acknowledged", 60));
    std::string rest;
    EXPECT_EQ(cli.Stop(&rest, c.signal), c.exit_code) << rest;
    EXPECT_NE(rest.find(std::string("stopped by ") + c.name), std::string::npos) << rest;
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
    uint64_t acknowledged = 0;
    for (size_t row = 1; row < records.size(); ++row) {
        const std::vector<std::string>& record = records[row];
        EXPECT_EQ(record[column("transfer_result")], "stopped") << row;
        EXPECT_EQ(record[column("result")], "failed") << row;
        acknowledged += std::stoull(record[column("bytes")]);
        EXPECT_EQ(record[column("reason")], "Stopped") << row;
        // The table says what the receipt says: failed as stopped, with the
        // transfers and bytes each device acknowledged (its last four columns).
        const std::vector<std::string> line = TableLine(rest, record[column("mac")]);
        ASSERT_GE(line.size(), 4u) << record[column("mac")] << " missing from\n" << rest;
        EXPECT_EQ(line[line.size() - 4], "failed") << rest;
        EXPECT_EQ(line[line.size() - 3], "Stopped") << rest;
        EXPECT_EQ(line[line.size() - 2], record[column("transfers")]) << rest;
        EXPECT_EQ(line[line.size() - 1], record[column("bytes")]) << rest;
    }
    for (const char* mac : macs) {
        EXPECT_FALSE(TableLine(rest, mac).empty()) << mac << " missing from\n" << rest;
    }
    EXPECT_EQ(rest.find("in progress"), std::string::npos) << rest;
    if (c.silent) {
        EXPECT_EQ(acknowledged, 0u);
    } else {
        EXPECT_GT(acknowledged, 0u) << "the signal came before any chunk was acknowledged";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliSignalStop,
    ::testing::Values(signal_case{SIGINT, 130, "SIGINT", true, 64 * 1024},
                      signal_case{SIGTERM, 143, "SIGTERM", true, 64 * 1024},
                      // Devices that acknowledge, and a file that takes them seconds:
                      // stopped partway, with some bytes acknowledged.
                      signal_case{SIGINT, 130, "SIGINT", false, 60 * 1000 * 1000}),
    [](const ::testing::TestParamInfo<signal_case>& info) {
        return std::string(info.param.name) +
               (info.param.silent ? "ToSilentDevices" : "MidTransfer");
    });

}  // namespace
}  // namespace plindar
