// Run captures read back by Wireshark's tshark with the shipped dissector: a scan,
// a command, a file and their reports as plindar-cli --capture recorded them, and
// frames a device would refuse, which must be flagged.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/capture_file.h"
#include "protocol/frame_format.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

using test::CliCommand;
using test::process_result;
using test::RunProgram;

// Path of the Lua dissector that each Decode call hands to tshark through -X lua_script, so every
// test decodes with the dissector from this tree.
const char kDissector[] = PLINDAR_SOURCE_PACKAGING "wireshark/plindar.lua";
// The simulated adapter's address as tshark prints it with -n, lower case and colon-separated; the
// scan test compares it as plain text with a request's source and an answer's destination.
const char kAdapterMac[] = "02:50:4c:44:00:01";

// Tries each PATH folder in order and returns the first executable match, or "" when PATH is unset
// or nothing matches. Empty PATH entries are skipped rather than read as the working folder.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// tshark is one of the test tools scripts/install-deps.sh installs. The test run
// of scripts/run-tests.sh (what CI runs) sets PLINDAR_REQUIRE_TEST_TOOLS, and
// there a missing tshark fails; a developer's machine without it skips.
#define REQUIRE_TSHARK(tshark)                                                          \
    const std::string tshark = FindOnPath("tshark");                                    \
    if (tshark.empty()) {                                                               \
        const char* required = std::getenv("PLINDAR_REQUIRE_TEST_TOOLS");               \
        if (required != nullptr && std::string(required) == "1") {                      \
            FAIL() << "tshark is not on PATH; scripts/install-deps.sh installs it";     \
        }                                                                               \
        GTEST_SKIP() << "tshark is not on PATH; install tshark to decode run captures"; \
    }

// One decoded frame: the values of the asked fields, in order ("" when absent;
// several occurrences joined by commas).
using decoded_row = std::vector<std::string>;

// Runs tshark once over the whole capture and returns one row per frame, with the asked fields in
// the order given. Callers put plindar.kind first because RowsOfKind reads column 0. Both checks
// are EXPECTs, so a failing tshark still returns whatever rows it printed and the caller's size
// assertions report the gap.
std::vector<decoded_row> Decode(const std::string& tshark, const std::string& capture,
                                const std::vector<std::string>& fields) {
    // -n keeps addresses numeric so they compare as text, and -T fields with separator=| prints
    // one line per frame holding the -e fields below.
    std::vector<std::string> argv = {
        tshark,   "-n", "-X",         std::string("lua_script:") + kDissector, "-r", capture, "-T",
        "fields", "-E", "separator=|"};
    for (const std::string& field : fields) {
        argv.push_back("-e");
        argv.push_back(field);
    }
    process_result run = RunProgram(argv);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The dissector failing to load is said on stderr while the fields stay empty.
    EXPECT_EQ(run.err.find("Lua: Error"), std::string::npos) << run.err;
    std::vector<decoded_row> rows;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        decoded_row row;
        std::istringstream cells(line);
        std::string cell;
        // getline yields no cell after the last separator, so trailing empty fields are lost. With
        // three fields, the line x|| gives only x and an empty cell.
        while (std::getline(cells, cell, '|')) {
            row.push_back(cell);
        }
        // Padding to the asked count restores lost trailing cells as "" (x|| becomes x, "", ""),
        // so row[i] is valid for every asked field.
        row.resize(fields.size());
        rows.push_back(row);
    }
    return rows;
}

// Keeps the rows whose first cell equals kind exactly, in capture order. row[0] always exists
// because Decode pads every row to at least one cell when a field is asked.
std::vector<decoded_row> RowsOfKind(const std::vector<decoded_row>& rows, const std::string& kind) {
    std::vector<decoded_row> found;
    for (const decoded_row& row : rows) {
        if (row[0] == kind) {
            found.push_back(row);
        }
    }
    return found;
}

TEST(CliCapture, AScanIsDecodedWithEachDevicesInformation) {
    REQUIRE_TSHARK(tshark);
    test::TempFolder home;
    const std::string capture = home.Path() + "scan.pcap";
    process_result run =
        RunProgram(CliCommand(home.Path(), {"--capture", capture, "--simulate", "3",
                                            "--sim-clock-rate", test::kFastSimClock, "scan"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    struct stat info {};
    // The capture's permission bits must be exactly owner read and write, with nothing for group
    // or others.
    ASSERT_EQ(stat(capture.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a capture holds keys: the owner's alone";

    // The column indices below follow this list: 0 kind, 1 and 2 the Ethernet source and
    // destination, 3 and 4 type and code, 5 to 8 the two SSIDs and the two keys.
    const std::vector<decoded_row> rows =
        Decode(tshark, capture,
               {"plindar.kind", "eth.src", "eth.dst", "plindar.type", "plindar.code",
                "plindar.ssid2", "plindar.ssid5", "plindar.wpakey2", "plindar.wpakey5"});
    const std::vector<decoded_row> requests = RowsOfKind(rows, "Discovery request");
    const std::vector<decoded_row> answers = RowsOfKind(rows, "Discovery answer");
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0][1], kAdapterMac);
    EXPECT_EQ(requests[0][2], "ff:ff:ff:ff:ff:ff");
    // Type and code are joined so that one comparison shows both on failure. A discovery request
    // decodes as type 0, code 1, and its answers as 0/4 below.
    EXPECT_EQ(requests[0][3] + "/" + requests[0][4], "0/1");
    // One record per answer, although the run's listener is not the only handle
    // that could have seen it.
    ASSERT_EQ(answers.size(), 3u * requests.size());
    // rows is not empty here, because the assertion above found at least one request.
    EXPECT_EQ(rows.front()[0], "Discovery request") << "the request precedes its answers";
    // Only the first three answers in capture order are inspected. Answer i comes from device i +
    // 1, whose six-digit number and colon-less MAC the simulator builds its SSIDs and keys from.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const decoded_row& answer = answers[i];
        // For i = 0, n is 000001 and mac ends in 01, so the 2.4 GHz SSID must end in _2G_000001
        // and its key must be key2- followed by mac.
        const std::string n = "00000" + std::to_string(i + 1);
        const std::string mac = "025A0000000" + std::to_string(i + 1);
        EXPECT_EQ(answer[2], kAdapterMac);
        EXPECT_EQ(answer[3] + "/" + answer[4], "0/4");
        EXPECT_EQ(answer[5], "Zorvu_2G_" + n);
        EXPECT_EQ(answer[6], "Zorvu_5G_" + n);
        EXPECT_EQ(answer[7], "key2-" + mac);
        EXPECT_EQ(answer[8], "key5-" + mac);
    }
}

TEST(CliCapture, ACommandItsAcknowledgementAndBothReportTextsAreDecoded) {
    REQUIRE_TSHARK(tshark);
    // Each case gives extra simulator options plus the result code and status text the report
    // frame must decode to. The second case binds the simulated device to a lock code other than
    // the one sent, so the device refuses the command.
    const struct {
        const char* name;
        std::vector<std::string> device_options;
        const char* code;
        const char* status;
    } cases[] = {
        {"accepted", {}, "10", "Operate success"},
        {"bound to another lock code", {"--sim-lockcode", "Zz99"}, "9", "Lockcode mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder home;
        const std::string capture = home.Path() + "antitheft.pcap";
        std::vector<std::string> args = {
            "--capture", capture, "--simulate", "1", "--sim-clock-rate", test::kFastSimClock};
        args.insert(args.end(), c.device_options.begin(), c.device_options.end());
        args.insert(args.end(), {"antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname",
                                 "AC-01", "--dns1", "8.8.8.8", "--devices", "all"});
        process_result run = RunProgram(CliCommand(home.Path(), args));
        // The CLI exits 0 only when the device reported success and 1 when it reported a failure,
        // so the expected code follows from the case's status text.
        ASSERT_EQ(run.exit_code, c.status == std::string("Operate success") ? 0 : 1) << run.err;

        // The indices used below follow this list: 1 type, 2 code, 3 sequence, 4 position, 5
        // transfer count, 6 data length, 7 command text, 8 status, 9 expert message.
        const std::vector<decoded_row> rows =
            Decode(tshark, capture,
                   {"plindar.kind", "plindar.type", "plindar.code", "plindar.sequence",
                    "plindar.position", "plindar.count", "plindar.data_length", "plindar.command",
                    "plindar.status", "_ws.expert.message"});
        const std::vector<decoded_row> commands = RowsOfKind(rows, "Anti-theft command");
        ASSERT_EQ(commands.size(), 1u);
        const decoded_row& command = commands[0];
        // An anti-theft command fits in one frame with type 3 and code 11. It carries sequence 1,
        // position 2 (the value the file test below shows for a last chunk) and transfer count 1.
        EXPECT_EQ(command[1] + "/" + command[2], "3/11");
        EXPECT_EQ(command[3] + "/" + command[4] + "/" + command[5], "1/2/1")
            << "sequence, position, transfer count";
        // rfind at position 0 checks that the command text starts with the lock code entry.
        // Requiring data_length to equal the shown text's length proves that the dissector shows
        // only the meaningful bytes, not the frame's padding.
        EXPECT_EQ(command[7].rfind("{\"Lockcode\":\"Ab12\"", 0), 0u) << command[7];
        EXPECT_EQ(command[6], std::to_string(command[7].size()));
        EXPECT_EQ(command[9], "") << "a well-formed command is not flagged";

        const std::vector<decoded_row> acks = RowsOfKind(rows, "Acknowledgement");
        ASSERT_EQ(acks.size(), 1u);
        // The device acknowledges the command with code 4 under the same type 3, echoing sequence
        // 1.
        EXPECT_EQ(acks[0][1] + "/" + acks[0][2] + "/" + acks[0][3], "3/4/1");
        const std::vector<decoded_row> reports = RowsOfKind(rows, "Result report");
        ASSERT_EQ(reports.size(), 1u);
        // The report code differs by outcome: 10 with success, 9 when the lock code does not
        // match.
        EXPECT_EQ(reports[0][2], c.code);
        EXPECT_EQ(reports[0][8], c.status);
    }
}

TEST(CliCapture, AFileIsDecodedChunkByChunkWithItsBytes) {
    REQUIRE_TSHARK(tshark);
    test::TempFolder home;
    // Three chunks: first, middle and last, the last one short.
    std::string content = "<?xml version=\"1.0\"?>\n<config>";
    // Lines are appended until the content reaches two full chunks plus 100 bytes. With the
    // closing tag the file then spills into a third, partial chunk, and the assertion below checks
    // that it needs exactly three.
    for (size_t i = 0; content.size() < 2 * kChunkDataSize + 100; ++i) {
        content += "<Value Name=\"n" + std::to_string(i) + "\" Value=\"v\"/>\n";
    }
    content += "</config>\n";
    const std::string file = home.Path() + "device.xml";
    // The temporary stream is flushed and closed at the end of this statement, so the whole file
    // is on disk before the CLI reads it.
    std::ofstream(file, std::ios::binary) << content;
    const std::string capture = home.Path() + "config.pcap";
    process_result run = RunProgram(CliCommand(
        home.Path(), {"--capture", capture, "--simulate", "1", "--sim-clock-rate",
                      test::kFastSimClock, "send-config", "--file", file, "--devices", "all"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const std::vector<decoded_row> rows = Decode(
        tshark, capture,
        {"plindar.kind", "plindar.type", "plindar.code", "plindar.sequence", "plindar.position",
         "plindar.data_length", "plindar.data", "plindar.status", "_ws.expert.message"});
    const std::vector<decoded_row> chunks = RowsOfKind(rows, "Configuration file chunk");
    ASSERT_EQ(chunks.size(), 3u);
    // Expected position per chunk index: the first chunk carries 1, a middle one 0 and the last 2.
    const char* const positions[] = {"1", "0", "2"};
    std::string reassembled;
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i][1] + "/" + chunks[i][2], "1/2");
        EXPECT_EQ(chunks[i][3], std::to_string(i + 1));
        EXPECT_EQ(chunks[i][4], positions[i]);
        EXPECT_EQ(chunks[i][8], "") << "a well-formed chunk is not flagged";
        const std::string& hex = chunks[i][6];
        // plindar.data is printed as hex with two digits per byte, so half its length is the byte
        // count. For example, 2048 hex digits mean 1024 bytes, which must equal data_length.
        EXPECT_EQ(chunks[i][5], std::to_string(hex.size() / 2));
        // Each pair of hex digits becomes one byte of the reassembled file. A lone trailing digit
        // would be ignored, and the comparison below would then fail.
        for (size_t at = 0; at + 1 < hex.size(); at += 2) {
            reassembled += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
        }
    }
    EXPECT_EQ(reassembled, content) << "only the meaningful bytes of each chunk are data";
    const std::vector<decoded_row> acks = RowsOfKind(rows, "Acknowledgement");
    ASSERT_EQ(acks.size(), 3u);
    const std::vector<decoded_row> reports = RowsOfKind(rows, "Result report");
    ASSERT_EQ(reports.size(), 1u);
    // send-config's result report carries code 6, index 7 here being the status text.
    EXPECT_EQ(reports[0][2] + " " + reports[0][7], "6 Operate success");
}

// Frames a device would refuse, written to a capture as the run writes its own.
TEST(CliCapture, WhatADeviceWouldRefuseIsFlaggedAndNamed) {
    REQUIRE_TSHARK(tshark);
    const mac_address adapter = {0x02, 0x50, 0x4C, 0x44, 0x00, 0x01};
    const mac_address device = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x01};
    // Builds a zero-filled frame with transfer count 1 and the given sequence, position and data
    // length. By default it is a logo file chunk, a kind that can span several frames, so the
    // position rules apply to it.
    auto chunk = [&](uint16_t sequence, uint16_t position, uint16_t data_length,
                     uint16_t type = FRAME_TYPE_LOGO, uint16_t code = CODE_LOGO_FILE) {
        transmit_frame_stu frame{};
        SetFrameHeader(&frame, device, adapter);
        WriteU16(frame.type, type);
        WriteU16(frame.code, code);
        WriteU16(frame.transfer_count, 1);
        WriteU16(frame.sequence, sequence);
        WriteU16(frame.position, position);
        WriteU16(frame.data_length, data_length);
        return frame;
    };
    // Sets only the last reserved byte, so the dissector must check the whole reserved field and
    // not just its start.
    auto with_reserved_byte = [](transmit_frame_stu frame) {
        frame.reserved[sizeof(frame.reserved) - 1] = 0x01;
        return frame;
    };
    struct refused_case {
        const char* name;
        transmit_frame_stu frame;
        size_t length;
        const char* expert;  // part of the expert message; "" for none
    };
    // kFrameSize is 1286, as the messages show: 300 and 17 cut the record short, and kFrameSize +
    // 14 gives 1300. The first case is a control that must carry no expert message. From these
    // cases, sequence 1 may not sit in the middle, a later sequence may not be first, 7 is no
    // position at all, and a single-frame command may not be marked first.
    const refused_case cases[] = {
        {"well-formed middle chunk", chunk(2, POSITION_MIDDLE, 1024), kFrameSize, ""},
        {"cut short", chunk(1, POSITION_LAST, 10), 300, "Frame is 300 bytes long, not 1286"},
        {"padded", chunk(1, POSITION_LAST, 10), kFrameSize + 14,
         "Frame is 1300 bytes long, not 1286"},
        {"reserved byte set", with_reserved_byte(chunk(1, POSITION_LAST, 10)), kFrameSize,
         "Reserved bytes are not zero"},
        {"data length over 1024", chunk(2, POSITION_LAST, 1025), kFrameSize,
         "Data length 1025 is over 1024"},
        {"first chunk with a later number", chunk(3, POSITION_FIRST, 1024), kFrameSize,
         "Position 1 does not fit sequence 3"},
        {"chunk 1 in the middle", chunk(1, POSITION_MIDDLE, 1024), kFrameSize,
         "Position 0 does not fit sequence 1"},
        {"no such position", chunk(2, 7, 1024), kFrameSize, "Position 7 does not fit sequence 2"},
        {"command in two frames",
         chunk(1, POSITION_FIRST, 10, FRAME_TYPE_ANTITHEFT, CODE_ANTITHEFT_CMD), kFrameSize,
         "Position 1 does not fit sequence 1"},
        {"unknown kind", chunk(1, POSITION_LAST, 10, FRAME_TYPE_LOGO, 12), kFrameSize,
         "Type 2 with code 12 is no frame kind"},
        {"truncated inside the header", chunk(1, POSITION_LAST, 10), 17,
         "Frame is 17 bytes long, not 1286"},
    };

    test::TempFolder folder;
    const std::string capture = folder.Path() + "refused.pcap";
    std::string error;
    std::vector<std::string> said;
    {
        // Records are written through CCaptureFile, as the CLI writes its own, instead of coming
        // from a run; the callback collects any write error text. The enclosing block ends the
        // file object's lifetime before tshark reads the capture.
        std::shared_ptr<CCaptureFile> file = CCaptureFile::Create(
            capture, [&](const std::string& text) { said.push_back(text); }, &error);
        ASSERT_TRUE(file) << error;
        for (const refused_case& c : cases) {
            // Each record is c.length bytes: the frame is copied up to kFrameSize and zeros
            // follow. Short cases are therefore cut-off frames, and the padded case gets 14 zero
            // bytes appended.
            std::vector<uint8_t> bytes(c.length, 0);
            std::memcpy(bytes.data(), &c.frame, std::min(c.length, kFrameSize));
            file->Write(bytes.data(), bytes.size());
        }
    }
    // No write error was reported for any record.
    EXPECT_TRUE(said.empty());

    const std::vector<decoded_row> rows =
        Decode(tshark, capture, {"plindar.kind", "_ws.expert.message"});
    // Every record, the 17-byte one included, must still decode to one row, so rows[i] lines up
    // with cases[i].
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string& expert = rows[i][1];
        // An empty expected text means the row must carry no expert message. Otherwise the message
        // only has to contain it.
        if (*cases[i].expert == '\0') {
            EXPECT_EQ(expert, "");
        } else {
            EXPECT_NE(expert.find(cases[i].expert), std::string::npos) << expert;
        }
    }
}

TEST(CliCapture, ACaptureThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    // Only root can mount the small tmpfs that forces the capture writes to fail.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    test::TempFolder home;
    const std::string disk = home.Path() + "disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    // Room for the file's header and a few frames, not for a scan of 40 devices.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const std::string capture = disk + "/scan.pcap";
    // Forty devices' answers outgrow the 16k tmpfs partway through the scan, so capture writes
    // start failing while the run goes on.
    process_result run =
        RunProgram(CliCommand(home.Path(), {"--capture", capture, "--simulate", "40",
                                            "--sim-clock-rate", test::kFastSimClock, "scan"}));
    ::umount2(disk.c_str(), MNT_DETACH);
    // Exit 0 and the full device count show that the failing capture does not disturb the scan
    // itself.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("40 devices found"), std::string::npos) << run.out;
    // The error names the file and the system's text for a full disk. The second search starts
    // just after the first hit and must find nothing, which proves the error is said only once.
    const std::string said = "cannot write the capture file " + capture + ": No space left";
    const size_t first = run.err.find(said);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << "said once:\n" << run.err;
}

TEST(CliCapture, ACaptureThatCannotBeMadeStopsTheRunBeforeItStarts) {
    test::TempFolder home;
    // The capture sits in a folder that does not exist, so the file cannot be created at all. Exit
    // 2 and an empty stdout show that the scan never began.
    process_result refused =
        RunProgram(CliCommand(home.Path(), {"--capture", home.Path() + "no/such/folder.pcap",
                                            "--simulate", "1", "scan"}));
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("cannot write the capture file " + home.Path() +
                               "no/such/folder.pcap: No such file or directory"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace plindar
