// Receipt files: SHA-256 of what was sent, RFC 4180 quoting as a real CSV reader
// sees it, and a write that a kill at any moment leaves whole or absent.
#include "records/receipt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "records/sha256.h"
#include "support/csv_reader.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

TEST(Sha256, MatchesTheStandardVectorsWhetherFedWholeOrInPieces) {
    struct vector_case {
        std::string input;
        const char* digest;
    };
    const vector_case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const vector_case& c : cases) {
        EXPECT_EQ(Sha256Hex(c.input.data(), c.input.size()), c.digest) << c.input.size();
        // Chunk by chunk, as a transfer feeds it, with an odd piece size.
        CSha256 hash;
        for (size_t at = 0; at < c.input.size(); at += 1000) {
            hash.Update(c.input.data() + at, std::min<size_t>(1000, c.input.size() - at));
        }
        EXPECT_EQ(hash.HexDigest(), c.digest) << c.input.size();
    }
}

TEST(ReceiptFormat, QuotesOnlyTheFieldsThatNeedIt) {
    struct quote_case {
        const char* field;
        const char* written;
    };
    const quote_case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"semi;colon", "semi;colon"},
        {" padded ", " padded "},
    };
    for (const quote_case& c : cases) {
        EXPECT_EQ(QuoteCsvField(c.field), c.written) << c.field;
    }
}

receipt_row AwkwardRow() {
    receipt_row row;
    row.mac = "02:5A:00:00:00:03";
    row.operation = "antitheft";
    row.antitheft_enable = "1";
    row.ac_name = "Hall \"B\", floor 2\r\nwest";
    row.dns1 = "8.8.8.8";
    row.start_time = "2026-12-11T16:00:01";
    row.transfers = 1;
    row.bytes = 123;
    row.retransmissions = 4;
    row.transfer_result = kTransferSuccess;
    row.status_code = "7";
    row.status_text = "锁定码不匹配";
    row.result = kResultFailed;
    row.reason = "Lockcode mismatch";
    return row;
}

TEST(ReceiptFormat, HeaderAndRowsEndInCrLfAndStartWithoutAByteOrderMark) {
    const std::string text = FormatReceipt({AwkwardRow()});
    const std::string header =
        "mac,operation,sent_files,sent_sha256,antitheft_enable,ac_name,dns1,dns2,start_time,"
        "end_time,transfers,bytes,retransmissions,transfer_result,status_code,status_text,"
        "result,reason\r\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(text.substr(header.size()),
              "02:5A:00:00:00:03,antitheft,,,1,\"Hall \"\"B\"\", floor 2\r\nwest\",8.8.8.8,,"
              "2026-12-11T16:00:01,,1,123,4,success,7,锁定码不匹配,failed,Lockcode mismatch\r\n");
}

TEST(ReceiptFormat, PythonsCsvModuleReadsBackEveryFieldExactly) {
    test::TempFolder folder;
    const std::string path = folder.Path() + "r.csv";
    receipt_row second = AwkwardRow();
    second.mac = "02:5A:00:00:00:04";
    second.sent_files = "logo.jpg;02-5A-00-00-00-04.xml";
    second.sent_sha256 = "ab;cd";
    second.ac_name = ",";
    second.status_text = "\"";
    std::string error;
    ASSERT_TRUE(WriteFileWhole(path, FormatReceipt({AwkwardRow(), second}), &error)) << error;

    std::vector<std::vector<std::string>> records;
    ASSERT_TRUE(test::ReadCsvWithPython(path, &records, &error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0],
              std::vector<std::string>(std::begin(kReceiptColumns), std::end(kReceiptColumns)));
    for (const std::vector<std::string>& record : records) {
        EXPECT_EQ(record.size(), kReceiptColumnCount);
    }
    EXPECT_EQ(records[1][5], "Hall \"B\", floor 2\r\nwest");
    EXPECT_EQ(records[1][15], "锁定码不匹配");
    EXPECT_EQ(records[2][2], "logo.jpg;02-5A-00-00-00-04.xml");
    EXPECT_EQ(records[2][5], ",");
    EXPECT_EQ(records[2][15], "\"");
    EXPECT_EQ(records[2][16], "failed");
}

TEST(ReceiptPath, NamesTheDayFolderTheTimeAndTheOperation) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    EXPECT_EQ(ReceiptRelativePath(when, "config"), "Receipts/2026-01-05/070809-config.csv");
    EXPECT_EQ(FormatReceiptTime(when), "2026-01-05T07:08:09");
    EXPECT_EQ(FormatReceiptTime(0), "");
}

TEST(ReceiptWrite, LeavesNoTemporaryFileAndMakesTheFolders) {
    test::TempFolder folder;
    const std::string path = folder.Path() + "Receipts/2026-01-05/070809-logo.csv";
    std::string error;
    ASSERT_TRUE(WriteFileWhole(path, "one\r\n", &error)) << error;
    ASSERT_TRUE(WriteFileWhole(path, "two\r\n", &error)) << error;
    EXPECT_EQ(test::ReadWholeFile(path), "two\r\n");
    size_t entries = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "070809-logo.csv");
    }
    EXPECT_EQ(entries, 1u);
    // A folder that cannot be made (a file is in the way) is a failure, not a crash.
    ASSERT_TRUE(WriteFileWhole(folder.Path() + "blocker", "x", &error)) << error;
    error.clear();
    EXPECT_FALSE(WriteFileWhole(folder.Path() + "blocker/inside.csv", "x", &error));
    EXPECT_FALSE(error.empty());
}

// Two runs of one operation started in the same second: the second receipt takes
// the next free name and the first stays as it was, with no temporary file left.
TEST(ReceiptWrite, ANewReceiptNeverReplacesAnEarlierOne) {
    test::TempFolder folder;
    const std::string path = folder.Path() + "Receipts/2026-01-05/070809-config.csv";
    const std::string folder_path = std::filesystem::path(path).parent_path().string();
    const char* const kContents[] = {"first\r\n", "second\r\n", "third\r\n"};
    const std::string kExpectedNames[] = {"070809-config.csv", "070809-config-2.csv",
                                          "070809-config-3.csv"};
    for (size_t i = 0; i < std::size(kContents); ++i) {
        std::string written;
        std::string error;
        ASSERT_TRUE(WriteNewFileWhole(path, kContents[i], &written, &error)) << error;
        EXPECT_EQ(written, folder_path + "/" + kExpectedNames[i]);
    }
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_path)) {
        ++entries;
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    EXPECT_EQ(entries, std::size(kContents));
    for (size_t i = 0; i < std::size(kContents); ++i) {
        EXPECT_EQ(test::ReadWholeFile(folder_path + "/" + kExpectedNames[i]), kContents[i]);
    }
    // A folder that cannot be made is a failure with a reason, and names nothing.
    std::string error;
    ASSERT_TRUE(WriteFileWhole(folder.Path() + "blocker", "x", &error)) << error;
    std::string written;
    EXPECT_FALSE(WriteNewFileWhole(folder.Path() + "blocker/inside.csv", "x", &written, &error));
    EXPECT_FALSE(error.empty());
}

// A writer killed with SIGKILL at many moments, in the middle of writing receipts
// of two different sizes over the same name: whatever is at the name afterwards is
// one of them whole, never a mixture or a piece.
// The one copy both front ends make: a receipt that cannot be read whole gives no
// copy at all and a reason naming it, never an empty file and success.
TEST(ReceiptCopy, FailsLoudlyAndWritesNothingWhenTheReceiptCannotBeRead) {
    test::TempFolder folder;
    const std::string receipt = folder.Path() + "run.csv";
    const std::string contents = "MAC,Operation\r\n02:5A:00:00:00:01,logo\r\n";
    std::string error;
    ASSERT_TRUE(WriteFileWhole(receipt, contents, &error)) << error;
    ASSERT_TRUE(WriteFileWhole(folder.Path() + "empty.csv", "", &error)) << error;
    std::filesystem::create_directory(folder.Path() + "a-folder.csv");
    const struct {
        const char* name;
        std::string from;
        std::string to;
        const char* reason;  // empty: the copy succeeds
    } cases[] = {
        {"a whole receipt", receipt, folder.Path() + "out/copy.csv", ""},
        {"a missing receipt", folder.Path() + "gone.csv", folder.Path() + "c1.csv",
         "No such file or directory"},
        {"an empty receipt", folder.Path() + "empty.csv", folder.Path() + "c2.csv", "empty"},
        {"a receipt that is a folder", folder.Path() + "a-folder.csv", folder.Path() + "c3.csv",
         "Is a directory"},
        {"a copy over a folder", receipt, folder.Path() + "a-folder.csv", "a-folder.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        const bool copied = CopyReceiptFile(c.from, c.to, &error);
        if (*c.reason == '\0') {
            ASSERT_TRUE(copied) << error;
            EXPECT_EQ(test::ReadWholeFile(c.to), contents);
            continue;
        }
        EXPECT_FALSE(copied);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.from == receipt ? c.to : c.from), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::is_regular_file(c.to)) << c.to;
    }
}

TEST(ReceiptWrite, AKillAtAnyMomentLeavesNoReceiptOrAWholeOne) {
    test::TempFolder folder;
    const std::string path = folder.Path() + "Receipts/day/run.csv";
    const std::string small(64 * 1024, 'a');
    const std::string large(3 * 1024 * 1024, 'b');
    int whole = 0;
    for (int round = 0; round < 12; ++round) {
        std::filesystem::remove(path);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string error;
            for (unsigned i = 0;; ++i) {
                WriteFileWhole(path, i % 2 ? small : large, &error);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (!test::FileExists(path)) {
            continue;
        }
        const std::string found = test::ReadWholeFile(path);
        EXPECT_TRUE(found == small || found == large)
            << "round " << round << ": " << found.size() << " bytes";
        ++whole;
    }
    // Not a check of timing: only that the kills did land after some writes.
    EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace plindar
