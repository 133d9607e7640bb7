// Receipts read back: the CSV reader's quoting rules, the columns found by name,
// and every malformed file refused with where it went wrong.
#include "records/receipt_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/temp_folder.h"

namespace plindar {
namespace {

using ::testing::HasSubstr;

// Seventeen column names ending in CRLF, the count the mixed-run test expects in the parsed
// header.
const char kHeader[] =
    "mac,operation,sent_files,sent_sha256,antitheft_enable,ac_name,dns1,dns2,start_time,end_time,"
    "transfers,bytes,retransmissions,transfer_result,status_code,status_text,result\r\n";

// Drops the line numbers so the parsed field values can be compared as plain nested vectors.
std::vector<std::vector<std::string>> Fields(const std::vector<csv_record_stu>& records) {
    std::vector<std::vector<std::string>> fields;
    for (const csv_record_stu& record : records) {
        fields.push_back(record.fields);
    }
    return fields;
}

struct csv_case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> fields;
    // The line each record starts on, counted from one.
    std::vector<size_t> lines;
};

class CsvParseTest : public ::testing::TestWithParam<csv_case> {};

TEST_P(CsvParseTest, SplitsRecordsAndFields) {
    const csv_case& c = GetParam();
    std::vector<csv_record_stu> records;
    std::string error;
    ASSERT_TRUE(ParseCsv(c.text, &records, &error)) << error;
    EXPECT_EQ(Fields(records), c.fields);
    std::vector<size_t> lines;
    for (const csv_record_stu& record : records) {
        lines.push_back(record.line);
    }
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParseTest,
    ::testing::Values(csv_case{"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
                      csv_case{"lfAndNoLastLineEnd", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
                      csv_case{"emptyFields", ",\r\n,x,\r\n", {{"", ""}, {"", "x", ""}}, {1, 2}},
                      csv_case{"quotedCommaAndDoubledQuotes",
                               "\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n",
                               {{"a,b", "say \"hi\"", ""}},
                               {1}},
                      // A line end inside quotes belongs to the field and moves the line count.
                      csv_case{"embeddedLineEnds",
                               "x,\"one\r\ntwo\nthree\"\r\ny,z\r\n",
                               {{"x", "one\r\ntwo\nthree"}, {"y", "z"}},
                               {1, 4}},
                      csv_case{"empty", "", {}, {}}),
    [](const ::testing::TestParamInfo<csv_case>& info) { return info.param.name; });

// Messages are compared whole; an unclosed quote names the line it opened on, not the end of the
// text.
TEST(CsvParseTest, RefusesMalformedTextNamingTheLine) {
    const struct {
        std::string text;
        const char* fault;
    } cases[] = {
        {"a,b\r\n\"open,x\r\n", "a quoted field opened on line 2 is never closed"},
        {"a,b\r\n1,2\"3\r\n", "line 2: a quote inside a field that is not quoted"},
        {"a\r\n\"x\"y\r\n", "line 2: text after a closing quote"},
        {"a\rb\r\n", "line 1: a CR that does not end the line"},
    };
    for (const auto& c : cases) {
        std::vector<csv_record_stu> records;
        std::string error;
        EXPECT_FALSE(ParseCsv(c.text, &records, &error)) << c.text;
        EXPECT_EQ(error, c.fault) << c.text;
    }
}

class ReceiptReaderTest : public ::testing::Test {
protected:
    // Binary mode writes the content byte for byte, so CRLF line ends reach the reader unchanged.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder_.Path() + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    test::TempFolder folder_;
};

TEST_F(ReceiptReaderTest, AMixedRunGivesTheRowsThatDidNotSucceed) {
    const std::string path = Write(
        "receipt.csv",
        std::string(kHeader) +
            "02:5A:00:00:00:01,antitheft,,,1,\"AC, north\",8.8.8.8,,2026-12-11 10:00:00,"
            "2026-12-11 10:00:02,1,120,0,finished,2,Operate success,success\r\n"
            // A status text with a quote, a comma and a line break of the device's own.
            "02:5A:00:00:00:02,antitheft,,,1,\"AC, north\",8.8.8.8,,2026-12-11 10:00:00,"
            "2026-12-11 10:00:02,1,120,0,finished,7,\"Lockcode \"\"mismatch\"\",\r\nsee log\","
            "failed\r\n"
            "02:5A:00:00:00:03,antitheft,,,1,\"AC, north\",8.8.8.8,,2026-12-11 10:00:00,"
            "2026-12-11 10:00:17,1,0,5,fail,5,Transmit fail,failed\r\n");
    receipt_stu receipt;
    std::string error;
    ASSERT_TRUE(ReadReceipt(path, &receipt, &error)) << error;
    ASSERT_EQ(receipt.rows.size(), 3u);
    EXPECT_EQ(receipt.header.size(), 17u);
    // The first row, whose result is success, is left out; the two failed rows keep their starting
    // lines.
    const std::vector<receipt_row> failed = UnsuccessfulRows(receipt);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].mac, "02:5A:00:00:00:02");
    EXPECT_EQ(failed[0].line, 3u);
    EXPECT_EQ(failed[1].mac, "02:5A:00:00:00:03");
    EXPECT_EQ(failed[1].line, 5u);
}

// What a run writes is what a retry reads back, field by field.
TEST_F(ReceiptReaderTest, AWrittenReceiptReadsBackIntoTheSameRows) {
    receipt_row awkward;
    awkward.mac = "02:5A:00:00:00:07";
    awkward.operation = "customize";
    awkward.sent_files = "logo.jpg;02-5A.xml";
    awkward.sent_sha256 = "ab;cd";
    awkward.ac_name = "Hall \"B\", floor 2\r\nwest";
    awkward.start_time = "2026-12-11T16:00:01";
    awkward.transfers = 2;
    // The largest 64-bit value checks that the byte count survives formatting and parsing without
    // truncation.
    awkward.bytes = 18446744073709551615u;
    awkward.retransmissions = 4;
    awkward.transfer_result = "success";
    awkward.status_code = "2;6";
    awkward.status_text = "Operate success;Device respond timeout";
    awkward.result = kResultFailed;
    awkward.reason = "No report within 15 s";
    receipt_row plain;
    plain.mac = "02:5A:00:00:00:08";
    plain.result = kResultSuccess;
    const std::string path = Write("run.csv", FormatReceipt({awkward, plain}));
    receipt_stu receipt;
    std::string error;
    ASSERT_TRUE(ReadReceipt(path, &receipt, &error)) << error;
    ASSERT_EQ(receipt.rows.size(), 2u);
    // The reader fills in each row's starting line, so the expected rows are given theirs before
    // comparing.
    awkward.line = 2;
    plain.line = 4;  // the quoted line break puts it one line further
    for (const auto& [read, written] :
         {std::pair{receipt.rows[0], awkward}, std::pair{receipt.rows[1], plain}}) {
        // Comparing the formatted text compares every written column at once, with no equality
        // operator on receipt_row needed.
        EXPECT_EQ(FormatReceipt({read}), FormatReceipt({written}));
        EXPECT_EQ(read.line, written.line);
    }
    // Only the awkward row was written as failed, so it alone comes back.
    EXPECT_THAT(UnsuccessfulRows(receipt),
                ::testing::ElementsAre(::testing::Field(&receipt_row::mac, awkward.mac)));
}

// Here result comes before mac, and the byte-order mark must be dropped for the first header name
// to read as result.
TEST_F(ReceiptReaderTest, ColumnsAreFoundByNameWhereverTheyAre) {
    // Columns added at the end, a byte-order mark from a spreadsheet program that
    // saved a copy, LF line ends and a blank line between rows.
    const std::string path = Write("other.csv",
                                   "\xEF\xBB\xBFresult,extra,mac,later\n"
                                   "failed,x,02:5A:00:00:00:09,1\n"
                                   "\n"
                                   "success,y,02:5A:00:00:00:0A,2\n");
    receipt_stu receipt;
    std::string error;
    ASSERT_TRUE(ReadReceipt(path, &receipt, &error)) << error;
    ASSERT_EQ(receipt.rows.size(), 2u);
    const std::vector<receipt_row> failed = UnsuccessfulRows(receipt);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].mac, "02:5A:00:00:00:09");
}

// Each message must name the file; a CSV syntax fault is reported behind "is not a CSV file:", and
// a short row gives its line and both field counts.
TEST_F(ReceiptReaderTest, RefusesFilesThatAreNoReceipt) {
    const struct {
        const char* name;
        std::string content;
        const char* fault;
    } cases[] = {
        {"nomac.csv", "operation,result\r\nlogo,failed\r\n", "has no 'mac' column in its header"},
        {"noresult.csv", "mac,operation\r\n02:5A:00:00:00:01,logo\r\n",
         "has no 'result' column in its header"},
        {"short.csv", "mac,operation,result\r\n02:5A:00:00:00:01,logo\r\n",
         "line 2: 2 fields where the header has 3"},
        {"open.csv", "mac,result\r\n02:5A:00:00:00:01,\"failed\r\n",
         "is not a CSV file: a quoted field opened on line 2 is never closed"},
        {"empty.csv", "", "is empty"},
    };
    for (const auto& c : cases) {
        receipt_stu receipt;
        std::string error;
        EXPECT_FALSE(ReadReceipt(Write(c.name, c.content), &receipt, &error)) << c.name;
        EXPECT_THAT(error, HasSubstr(c.fault)) << c.name;
        EXPECT_THAT(error, HasSubstr(c.name)) << "the message names the file";
    }
}

// A receipt is an input like any other: what is not a regular file is named as
// such before anything opens it, and a FIFO, which would block that open, is one.
TEST_F(ReceiptReaderTest, RefusesWhatIsNoRegularFileBeforeOpeningIt) {
    // Opening a FIFO for reading blocks until a writer appears, so the reader must refuse it from
    // its file type alone.
    const std::string fifo = folder_.Path() + "fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = folder_.Path() + "folder.csv";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = folder_.Path() + "missing.csv";
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "is not a regular file"},
        {folder, "is a directory"},
        {missing, "was not found"},
    };
    for (const auto& c : cases) {
        receipt_stu receipt;
        std::string error;
        EXPECT_FALSE(ReadReceipt(c.path, &receipt, &error)) << c.path;
        // The whole message has the form receipt '<path>' <reason>, and the missing file is
        // reported the same way.
        EXPECT_EQ(error, "receipt '" + c.path + "' " + c.reason);
    }
}

}  // namespace
}  // namespace plindar
