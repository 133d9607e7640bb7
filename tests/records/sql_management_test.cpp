// Tests of the device results store, the status texts and the overall result.
#include "records/sql_management.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/fixed_text.h"
#include "records/program_folder.h"
#include "records/text_trim.h"
#include "support/temp_folder.h"
#include "support/text.h"

namespace plindar {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::TempFolder;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// MakeDevice writes this date into every device. It is 19 characters long, so the store hands it
// back padded with blanks to 33, as TextsComeBackPaddedToTheirColumnWidths checks.
constexpr const char* kDate = "2024-05-06 07:08:09";
// The store passes exactly this text to the message sink, or to the diagnostic log when there is
// no sink, when the database cannot be opened. Two lifetime tests compare against it verbatim.
constexpr const char* kOpenFailure = "Failed to open database, unable to get data.";
// RawText returns this for an SQL NULL, which keeps it apart from an empty string. A freshly
// inserted row has a NULL result, while ResetAllStatuses writes "", and the tests check for each
// case.
constexpr const char* kNeverSet = "<null>";
// Indexed by status code, 0 to 7. Tests compare GetStatusText and the stored text columns against
// these entries. A setter given code 0 stores "Wait operate", but discovery and reset leave the
// text empty.
const char* const kEnglishStatusTexts[] = {
    "Wait operate",    "Operating",     "Operate success",        "Operate fail",
    "Transmit finish", "Transmit fail", "Device respond timeout", "Lockcode mismatch",
};

// Pads on the right with spaces to the given width. For example, Blanks("Net 2G", 33) is the 6
// characters followed by 27 blanks, which matches how the store returns fixed-width columns.
// Callers pass a width no smaller than the text.
std::string Blanks(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// The default SSIDs and keys let tests that care only about the MAC skip them.
// ResetAllStatusesClearsEveryRow relies on the "Office-2G" default to show that discovery data
// survives a reset.
ap_discover_stu MakeDevice(const std::string& mac, const std::string& ssid2 = "Office-2G",
                           const std::string& ssid5 = "Office-5G",
                           const std::string& wpakey2 = "secret-2g",
                           const std::string& wpakey5 = "secret-5g") {
    // Value-initialization zeroes every byte first, so the status fields start at 0 and bytes past
    // each short text are zero.
    ap_discover_stu device{};
    WriteFixedText(device.mac, mac);
    WriteFixedText(device.date, kDate);
    WriteFixedText(device.ssid2, ssid2);
    WriteFixedText(device.ssid5, ssid5);
    WriteFixedText(device.wpakey2, wpakey2);
    WriteFixedText(device.wpakey5, wpakey5);
    return device;
}

// A row as stored, read through a connection of the test's own.
struct RawRow {
    std::string mac;
    std::string result;
    int para_status;
    std::string para_text;
    int logo_status;
    std::string logo_text;
    int antitheft_status;
    std::string antitheft_text;
    std::string ssid2;
    std::string wpakey2;
};

// Copies exactly sqlite3_column_bytes bytes, not up to the first zero byte. SQLite returns a
// numeric result column as its text, so a stored 1 reads back as "1".
std::string RawText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return kNeverSet;
    }
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Opens a separate read-only connection so the check never shares the store's connection or its
// transactions. Rows come back in ID order, which the tests treat as discovery order: rows[0] is
// the first device inserted.
std::vector<RawRow> ReadRawRows(const std::string& path) {
    std::vector<RawRow> rows;
    sqlite3* db = nullptr;
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed on this
    // path too. The failure is non-fatal, and the caller then sees no rows.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT mac,result,ap_para_status,ap_para_status_str,ap_logo_status,ap_logo_status_str,"
        "ap_antitheft_status,ap_antitheft_status_str,ap_ssid2,ap_wpakey2 FROM ap_info ORDER BY ID";
    // If prepare fails, the statement stays null, the loop below never runs, and finalizing a null
    // statement does nothing.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    // Each SQLITE_ROW becomes one RawRow. The loop stops at SQLITE_DONE or at any error.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        rows.push_back({RawText(statement, 0), RawText(statement, 1),
                        sqlite3_column_int(statement, 2), RawText(statement, 3),
                        sqlite3_column_int(statement, 4), RawText(statement, 5),
                        sqlite3_column_int(statement, 6), RawText(statement, 7),
                        RawText(statement, 8), RawText(statement, 9)});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Keeps the query order, so ElementsAreArray checks both the order and which rows came back.
std::vector<std::string> Macs(const std::vector<ap_info_stu>& devices) {
    std::vector<std::string> macs;
    for (const ap_info_stu& device : devices) {
        macs.emplace_back(device.mac);
    }
    return macs;
}

// True when a NUL falls within the field's size bytes, so that std::string or strlen on the field
// cannot read past its end.
bool IsTerminated(const char* field, size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

// ---------------------------------------------------------------------------
// Overall result and status texts

struct EvaluateCase {
    int para;
    int logo;
    int antitheft;
    int expected;
};

// Each case gives the para, logo and anti-theft codes and the expected fold.
TEST(EvaluateResultTest, FoldsTheThreeStatuses) {
    // The cases pin this precedence. Anti-theft success (code 2) wins outright. Then codes 3, 5, 6
    // or 7 in any slot fail. Then codes 1 or 4 in any slot keep the result under way. Then para or
    // logo success succeeds. Anything else, including codes outside 0 to 7, counts as not started.
    // For example, {2, 1, 0} is under way because the logo is still operating.
    const EvaluateCase cases[] = {
        {2, 0, 0, RESULT_SUCCESS},
        {2, 3, 0, RESULT_FAILURE},
        {2, 1, 0, RESULT_UNDER_WAY},
        {1, 0, 0, RESULT_UNDER_WAY},
        {0, 0, 0, RESULT_NOT_STARTED},
        {0, 0, 2, RESULT_SUCCESS},
        {3, 0, 2, RESULT_SUCCESS},  // anti-theft success outranks a failure
        // Customization success: configuration done, logo done or not started.
        {2, 2, 0, RESULT_SUCCESS},
        {2, 8, 0, RESULT_SUCCESS},  // unknown codes count as not started
        {0, 2, 0, RESULT_SUCCESS},  // logo alone
        {-1, 2, 0, RESULT_SUCCESS},
        {1, 2, 0, RESULT_UNDER_WAY},  // configuration still under way
        {3, 2, 0, RESULT_FAILURE},    // configuration failed although the logo went through
        {2, 4, 0, RESULT_UNDER_WAY},
        {1, 3, 2, RESULT_SUCCESS},
        // Every failing code fails, whichever operation carries it.
        {3, 0, 0, RESULT_FAILURE},
        {0, 5, 0, RESULT_FAILURE},
        {0, 0, 6, RESULT_FAILURE},
        {0, 0, 7, RESULT_FAILURE},
        {4, 5, 1, RESULT_FAILURE},  // failure outranks under way
        // Under way: operating or transmitted and waiting for the device's report.
        {0, 0, 1, RESULT_UNDER_WAY},
        {0, 4, 0, RESULT_UNDER_WAY},
        {4, 4, 4, RESULT_UNDER_WAY},
        {8, -1, INT_MIN, RESULT_NOT_STARTED},
    };
    for (const EvaluateCase& c : cases) {
        EXPECT_EQ(EvaluateResult(c.para, c.logo, c.antitheft), c.expected)
            << "para " << c.para << ", logo " << c.logo << ", anti-theft " << c.antitheft;
    }
}

// Out-of-range codes, including the int extremes, give an empty text rather than indexing past the
// table.
TEST(StatusTextTest, GivesTheTextOfEachCodeAndNothingOutsideTheRange) {
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(GetStatusText(code), kEnglishStatusTexts[code]) << "code " << code;
    }
    // Each of these codes lies outside 0 to 7, at either end of the range.
    for (int code : {-1, 8, INT_MIN, INT_MAX}) {
        EXPECT_EQ(GetStatusText(code), "") << "code " << code;
    }
}

// ---------------------------------------------------------------------------
// The store on a writable folder

class StoreTest : public ::testing::Test {
protected:
    // Declared before store_, so the folder exists when the store is built and outlives it. The
    // store's destructor deletes its file while the folder is still there.
    TempFolder folder_;
    // No test here waits on another writer: a lock held on purpose is sat out briefly.
    CSqlManagement store_{
        folder_.Path(),
        [](const std::string& text) { ADD_FAILURE() << "unexpected open failure: " << text; },
        std::chrono::milliseconds(100)};

    // Reads the file the store reports through a separate connection, never through store_.
    std::vector<RawRow> Raw() { return ReadRawRows(store_.GetDatabasePath()); }

    // Starts from a fresh vector and zeroed counters. QueryDevices only appends rows and adds to
    // the counters, so starting from zero is what makes total equal to the number of rows
    // appended.
    std::vector<ap_info_stu> Query(bool ascending, int sort_kind, const std::string& filter) {
        std::vector<ap_info_stu> devices;
        int total = 0;
        int success = 0;
        int failure = 0;
        EXPECT_TRUE(store_.QueryDevices(&devices, &total, &success, &failure, ascending, sort_kind,
                                        filter));
        EXPECT_EQ(total, static_cast<int>(devices.size()));
        return devices;
    }
};

TEST_F(StoreTest, RediscoveryKeepsOneRowResetsStatusesAndKeepsResult) {
    const std::string mac = "00:11:22:AA:BB:CC";
    // A first insert leaves the result NULL and every status at code 0 with an empty text.
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac, "First")));
    std::vector<RawRow> fresh = Raw();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].result, kNeverSet);
    EXPECT_EQ(fresh[0].para_status, 0);
    EXPECT_EQ(fresh[0].para_text, "");
    EXPECT_EQ(fresh[0].logo_text, "");
    EXPECT_EQ(fresh[0].antitheft_text, "");

    // Every column is made non-zero first, so the resets done by the re-insert below are visible.
    ASSERT_TRUE(store_.SetParaStatus(mac, STATUS_OPERATE_SUCCESS));
    ASSERT_TRUE(store_.SetLogoStatus(mac, STATUS_OPERATE_FAIL));
    ASSERT_TRUE(store_.SetAntiTheftStatus(mac, STATUS_LOCKCODE_MISMATCH));
    ASSERT_TRUE(store_.SetResult(mac, RESULT_FAILURE));

    // Discovery formats MACs in upper case; a lower-case form still finds the row.
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac, "Second")));
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:11:22:aa:bb:cc", "Third")));
    // Three inserts of one MAC still leave one row. The SSID follows the last insert, all three
    // statuses and texts go back to 0 and "", and the stored failure result "1" is kept.
    std::vector<RawRow> rows = Raw();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(store_.CountDevices(), 1);
    EXPECT_EQ(rows[0].result, "1");
    EXPECT_EQ(rows[0].para_status, 0);
    EXPECT_EQ(rows[0].para_text, "");
    EXPECT_EQ(rows[0].logo_status, 0);
    EXPECT_EQ(rows[0].logo_text, "");
    EXPECT_EQ(rows[0].antitheft_status, 0);
    EXPECT_EQ(rows[0].antitheft_text, "");
    EXPECT_EQ(rows[0].ssid2, "Third");

    // The lower-case MAC also finds the row for a setter. With para success and the other two at
    // 0, the fold gives success.
    EXPECT_TRUE(store_.SetParaStatus("00:11:22:aa:bb:cc", STATUS_OPERATE_SUCCESS));
    EXPECT_EQ(store_.GetOverallResult(mac), RESULT_SUCCESS);
    // A MAC differing only in its last character is a separate device and gets its own row.
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:11:22:AA:BB:CD", "Other")));
    EXPECT_EQ(store_.CountDevices(), 2);
}

// The engine writes the statuses of every transfer that ended in one cycle in one
// go: each entry behaves as SetTransmitStatus would alone.
TEST_F(StoreTest, TransmitStatusesInOneBatchKeepReportsAndSayWhatWasWritten) {
    const std::string finished = "00:11:22:33:44:01";
    const std::string reported = "00:11:22:33:44:02";
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(finished)));
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(reported)));
    ASSERT_TRUE(store_.SetAntiTheftStatus(reported, STATUS_LOCKCODE_MISMATCH));
    // Each entry names an operation, a MAC and a code. SetTransmitStatuses fills each entry's
    // written flag.
    std::vector<transmit_status_stu> batch = {
        {OPERATION_PARA, finished, STATUS_TRANSMIT_FINISH},
        {OPERATION_LOGO, finished, STATUS_TRANSMIT_FAIL},
        {OPERATION_ANTITHEFT, reported, STATUS_TRANSMIT_FINISH},        // its report stays
        {OPERATION_PARA, "00:11:22:33:44:99", STATUS_TRANSMIT_FINISH},  // no row
    };
    EXPECT_TRUE(store_.SetTransmitStatuses(&batch));
    // The third entry finds its row but is not written, because the lock-code mismatch the device
    // reported is kept. The fourth entry has no row, so it is not written either.
    const bool written[] = {true, true, false, false};
    for (size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(batch[i].written, written[i]) << i;
    }
    const struct {
        std::string mac;
        DeviceOperation operation;
        int code;
    } expected[] = {
        {finished, OPERATION_PARA, STATUS_TRANSMIT_FINISH},
        {finished, OPERATION_LOGO, STATUS_TRANSMIT_FAIL},
        {reported, OPERATION_ANTITHEFT, STATUS_LOCKCODE_MISMATCH},
    };
    // The reported device still shows its mismatch code, not the transmit-finish code sent in the
    // batch.
    for (const auto& e : expected) {
        int code = 0;
        std::string text;
        ASSERT_TRUE(store_.GetOperationStatus(e.mac, e.operation, &code, &text)) << e.mac;
        EXPECT_EQ(code, e.code) << e.mac << " " << e.operation;
        // Both sides are trimmed so that padding around the text does not affect the comparison.
        EXPECT_EQ(TrimText(text), TrimText(GetStatusText(e.code))) << e.mac;
    }
}

// A batch whose statements all ran but whose commit failed is undone, and says
// why: the rollback after the commit must not leave "not an error" as the cause.
// A second connection holding a read lock lets every update through but keeps the
// commit from taking the file.
TEST_F(StoreTest, ABatchWhoseCommitFailsIsUndoneAndKeepsTheCommitsCause) {
    const std::string mac = "00:11:22:33:44:01";
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    // The fold then has a result to write.
    ASSERT_TRUE(store_.SetParaStatus(mac, STATUS_OPERATE_SUCCESS));
    ASSERT_TRUE(store_.SetLogoStatus(mac, STATUS_OPERATE_SUCCESS));
    ASSERT_TRUE(store_.SetAntiTheftStatus(mac, STATUS_OPERATE_SUCCESS));
    std::vector<transmit_status_stu> transmitted;
    std::vector<int> results;
    // Each lambda runs one batched write that ends in a commit. SetTransmitStatuses refills its
    // vector on every run, so its written flag reflects only the latest attempt.
    const struct {
        const char* write;
        std::function<bool()> run;
    } writes[] = {
        {"SetStatuses",
         [&] { return store_.SetStatuses(OPERATION_PARA, {mac}, STATUS_OPERATING); }},
        {"SetTransmitStatuses",
         [&] {
             transmitted = {{OPERATION_PARA, mac, STATUS_TRANSMIT_FINISH}};
             return store_.SetTransmitStatuses(&transmitted);
         }},
        {"FoldResults", [&] { return store_.FoldResults({mac}, &results); }},
    };
    // The snapshot has a NULL result and the para status set above, and the checks after the
    // failed writes compare against it.
    const std::vector<RawRow> before = Raw();
    ASSERT_EQ(before.size(), 1u);
    sqlite3* reader = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(store_.GetDatabasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    // sqlite3_exec runs both statements. The SELECT takes a shared lock, and it stays held because
    // the transaction is left open until the COMMIT below.
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM ap_info", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Each write waits out the fixture's short lock wait and then fails at its commit. LastCause
    // is SQLite's own text for SQLITE_BUSY, and LastError names the COMMIT statement.
    for (const auto& write : writes) {
        EXPECT_FALSE(write.run()) << write.write;
        EXPECT_EQ(store_.LastCause(), sqlite3_errstr(SQLITE_BUSY)) << write.write;
        EXPECT_THAT(store_.LastError(), HasSubstr("COMMIT")) << write.write;
        EXPECT_THAT(store_.LastError(), ::testing::Not(HasSubstr("not an error"))) << write.write;
    }
    // The update for this entry ran, but the batch was rolled back, so written stays false.
    EXPECT_FALSE(transmitted.at(0).written);
    // Ending the reader's transaction releases its shared lock, so the writes below can commit.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    // The columns match the snapshot, which proves each batch was undone as a whole.
    const std::vector<RawRow> after = Raw();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].para_status, before[0].para_status);
    EXPECT_EQ(after[0].para_text, before[0].para_text);
    EXPECT_EQ(after[0].result, before[0].result);

    // The rollback left the connection ready: the same writes now go through.
    for (const auto& write : writes) {
        EXPECT_TRUE(write.run()) << write.write;
    }
    EXPECT_TRUE(transmitted.at(0).written);
    EXPECT_EQ(Raw().at(0).para_status, STATUS_TRANSMIT_FINISH);
    EXPECT_NE(Raw().at(0).result, before[0].result);
}

TEST_F(StoreTest, TextsComeBackPaddedToTheirColumnWidths) {
    const std::string mac = "0A:0B:0C:0D:0E:0F";
    // Short values show the padding to the 33-wide SSID columns and the 64-wide key columns.
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac, "Net 2G", "Net 5G", "key two", "key five")));
    ASSERT_TRUE(store_.SetParaStatus(mac, STATUS_OPERATING));

    // Only the MAC comes back unpadded. The date, SSIDs and keys come back blank-padded to their
    // column widths.
    std::vector<ap_info_stu> devices = Query(true, SORT_BY_MAC, "");
    ASSERT_EQ(devices.size(), 1u);
    const ap_info_stu& row = devices[0];
    EXPECT_STREQ(row.mac, mac.c_str());
    EXPECT_EQ(std::string(row.date), Blanks(kDate, 33));
    EXPECT_EQ(std::string(row.ssid2), Blanks("Net 2G", 33));
    EXPECT_EQ(std::string(row.ssid5), Blanks("Net 5G", 33));
    EXPECT_EQ(std::string(row.wpakey2), Blanks("key two", 64));
    EXPECT_EQ(std::string(row.wpakey5), Blanks("key five", 64));
    EXPECT_EQ(row.para_status, STATUS_OPERATING);
    EXPECT_EQ(row.logo_status, 0);
    EXPECT_EQ(row.antitheft_status, 0);

    ap_info_stu device;
    // Filling with 'x' means the zero date and status checked below can only come from
    // GetDeviceByMac clearing the struct before it fills it.
    std::memset(&device, 'x', sizeof(device));
    ASSERT_TRUE(store_.GetDeviceByMac(mac, &device));
    EXPECT_STREQ(device.mac, mac.c_str());
    EXPECT_EQ(std::string(device.ssid2), Blanks("Net 2G", 33));
    EXPECT_EQ(std::string(device.ssid5), Blanks("Net 5G", 33));
    EXPECT_EQ(std::string(device.wpakey2), Blanks("key two", 64));
    EXPECT_EQ(std::string(device.wpakey5), Blanks("key five", 64));
    // Only the MAC, SSIDs and keys are read; the rest stays zero.
    EXPECT_STREQ(device.date, "");
    EXPECT_EQ(device.para_status, 0);
}

TEST_F(StoreTest, FullWidthUnterminatedFieldsFromADeviceAreCutToTheColumn) {
    // Every field is filled to its full size with no terminator, which is how a device can send
    // them.
    ap_discover_stu device = MakeDevice("00:00:00:00:00:01");
    std::memset(device.date, '9', sizeof(device.date));
    std::memset(device.ssid2, 'S', sizeof(device.ssid2));
    std::memset(device.ssid5, 'T', sizeof(device.ssid5));
    std::memset(device.wpakey2, 'K', sizeof(device.wpakey2));
    std::memset(device.wpakey5, 'L', sizeof(device.wpakey5));
    ASSERT_TRUE(store_.InsertDevice(device));

    // The stored texts keep only the column width: 33 of the 34 SSID bytes and 64 of the 66 key
    // bytes.
    std::vector<RawRow> rows = Raw();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ssid2, std::string(33, 'S'));
    EXPECT_EQ(rows[0].wpakey2, std::string(64, 'K'));

    std::vector<ap_info_stu> devices = Query(true, SORT_BY_MAC, "");
    ASSERT_EQ(devices.size(), 1u);
    // Only 32 nines survive in the date, and padding to the 33-wide column adds the final blank.
    EXPECT_EQ(std::string(devices[0].date), std::string(32, '9') + ' ');
    EXPECT_EQ(std::string(devices[0].ssid2), std::string(33, 'S'));
    EXPECT_EQ(std::string(devices[0].ssid5), std::string(33, 'T'));
    EXPECT_EQ(std::string(devices[0].wpakey2), std::string(64, 'K'));
    EXPECT_EQ(std::string(devices[0].wpakey5), std::string(64, 'L'));
}

TEST_F(StoreTest, MultiByteAndInvalidTextsAreCutOnCharacterBoundaries) {
    // The names describe the test bytes: one two-byte character and one three-byte character.
    const std::string e_acute = "\xC3\xA9";
    const std::string han = "\xE4\xB8\xAD";
    // 17 two-byte characters fill the 34-byte field; one of 11 three-byte characters
    // ends with the first byte of a twelfth, as a device that cut its text would.
    ap_discover_stu device = MakeDevice("00:00:00:00:00:02");
    std::memcpy(device.ssid2, test::Repeat(e_acute, 17).data(), sizeof(device.ssid2));
    // 11 three-byte characters take 33 bytes, and the trailing lead byte makes 34, filling the
    // field.
    std::memcpy(device.ssid5, (test::Repeat(han, 11) + "\xE4").data(), sizeof(device.ssid5));
    // 22 three-byte characters take 66 bytes, exactly filling the key field.
    std::memcpy(device.wpakey2, test::Repeat(han, 22).data(), sizeof(device.wpakey2));
    ASSERT_TRUE(store_.InsertDevice(device));

    // Bytes no encoder would produce: lone continuation bytes and 0xFF.
    ap_discover_stu hostile = MakeDevice("00:00:00:00:00:03");
    // Each of these fields is filled to its full size with bytes that cannot start a character.
    std::memset(hostile.ssid2, 0x80, sizeof(hostile.ssid2));
    std::memset(hostile.ssid5, 0xFF, sizeof(hostile.ssid5));
    std::memset(hostile.wpakey2, 0xBF, sizeof(hostile.wpakey2));
    // A lead byte with nothing after it, at the start of an otherwise empty key.
    hostile.wpakey5[0] = '\xC3';
    ASSERT_TRUE(store_.InsertDevice(hostile));

    std::vector<ap_info_stu> devices = Query(true, SORT_BY_MAC, "");
    ASSERT_EQ(devices.size(), 2u);
    // 17 characters pad to 33 (50 bytes), which the 34-byte field cuts to 16.
    EXPECT_EQ(std::string(devices[0].ssid2), test::Repeat(e_acute, 16));
    // The dangling lead byte is dropped. The 11 whole characters take 33 bytes, so the blanks
    // added by padding are all cut and the NUL takes the 34th byte.
    EXPECT_EQ(std::string(devices[0].ssid5), test::Repeat(han, 11));
    // 22 characters (66 bytes) fit the key column; the 66-byte field keeps 21.
    EXPECT_EQ(std::string(devices[0].wpakey2), test::Repeat(han, 21));
    // Whatever the input bytes, every text field of every returned row keeps a NUL within its
    // size.
    for (const ap_info_stu& row : devices) {
        EXPECT_TRUE(IsTerminated(row.mac, sizeof(row.mac)));
        EXPECT_TRUE(IsTerminated(row.date, sizeof(row.date)));
        EXPECT_TRUE(IsTerminated(row.ssid2, sizeof(row.ssid2)));
        EXPECT_TRUE(IsTerminated(row.ssid5, sizeof(row.ssid5)));
        EXPECT_TRUE(IsTerminated(row.wpakey2, sizeof(row.wpakey2)));
        EXPECT_TRUE(IsTerminated(row.wpakey5, sizeof(row.wpakey5)));
    }
    // The row with invalid bytes still sorts by its MAC and is returned intact.
    EXPECT_STREQ(devices[1].mac, "00:00:00:00:00:03");
    ap_info_stu read_back{};
    // Reading a single device by MAC applies the same cut-and-terminate rule.
    EXPECT_TRUE(store_.GetDeviceByMac("00:00:00:00:00:03", &read_back));
    EXPECT_TRUE(IsTerminated(read_back.ssid5, sizeof(read_back.ssid5)));
}

TEST_F(StoreTest, FilterMatchesMacsContainingTheTextLiterally) {
    // The listed MACs contain the LIKE wildcards % and _ and the backslash, to check that the
    // filter treats them as plain characters.
    const std::vector<std::string> macs = {
        "00:11:22:33:44:55",
        "00:11:22:AA:BB:CC",
        "66:77:88:99:AA:BB",
        "A\\B",
        "AB%CD",
        "AB_CD",
        "ABXCD",
        "AYB",
    };
    for (const std::string& mac : macs) {
        ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    }
    struct FilterCase {
        std::string filter;
        std::vector<std::string> expected;
    };
    // The empty filter returns every row in the listed order, which is MAC order only if letters
    // compare regardless of case. Lower-cased, '\' (0x5C) comes before 'b' (0x62), while an
    // upper-case 'B' (0x42) would put "AB%CD" first.
    const FilterCase cases[] = {
        {"", macs},
        {"aa:bb", {"00:11:22:AA:BB:CC", "66:77:88:99:AA:BB"}},
        {"22:33", {"00:11:22:33:44:55"}},
        {"00:11:22:33:44:55", {"00:11:22:33:44:55"}},
        {"b%c", {"AB%CD"}},
        {"%", {"AB%CD"}},
        {"b_c", {"AB_CD"}},
        {"_", {"AB_CD"}},
        {"\\", {"A\\B"}},
        {"a\\b", {"A\\B"}},
        {"zz", {}},
    };
    for (const FilterCase& c : cases) {
        EXPECT_THAT(Macs(Query(true, SORT_BY_MAC, c.filter)), ElementsAreArray(c.expected))
            << "filter '" << c.filter << "'";
    }
}

TEST_F(StoreTest, SortsByMacOrResultInBothDirectionsWithDiscoveryOrderOnTies) {
    const std::string a = "00:00:00:00:00:0A";
    const std::string b = "00:00:00:00:00:0B";
    const std::string c = "00:00:00:00:00:0C";
    const std::string d = "00:00:00:00:00:0D";
    // The insertion order c, a, b, d differs from MAC order, so any tie-break by discovery order
    // shows up.
    for (const std::string& mac : {c, a, b, d}) {
        ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    }
    // d gets no result, so its column stays NULL. a and c share under way.
    ASSERT_TRUE(store_.SetResult(a, RESULT_UNDER_WAY));
    ASSERT_TRUE(store_.SetResult(b, RESULT_SUCCESS));
    ASSERT_TRUE(store_.SetResult(c, RESULT_UNDER_WAY));

    struct SortCase {
        bool ascending;
        int kind;
        std::vector<std::string> expected;
    };
    // Unknown sort kinds such as 0 and 99 fall back to MAC order. By result, the NULL row sorts
    // lowest, then success, then under way. The tied c and a keep discovery order in both
    // directions, so the descending order is c, a, b, d.
    const SortCase cases[] = {
        {true, SORT_BY_MAC, {a, b, c, d}},
        {false, SORT_BY_MAC, {d, c, b, a}},
        {true, 0, {a, b, c, d}},
        {false, 99, {d, c, b, a}},
        // d has no result yet; c and a tie and keep discovery order either way.
        {true, SORT_BY_RESULT, {d, b, c, a}},
        {false, SORT_BY_RESULT, {c, a, b, d}},
    };
    for (const SortCase& s : cases) {
        EXPECT_THAT(Macs(Query(s.ascending, s.kind, "")), ElementsAreArray(s.expected))
            << "kind " << s.kind << (s.ascending ? " ascending" : " descending");
    }
}

TEST_F(StoreTest, QueryAppendsRowsAndOnlyAddsToTheCounters) {
    const std::string macs[] = {"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03",
                                "00:00:00:00:00:04", "00:00:00:00:00:05"};
    for (const std::string& mac : macs) {
        ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    }
    // Results are never set, so the counters must come from the statuses. Device 0 and device 3
    // succeed, device 1 fails, device 2 is under way and device 4 has not started.
    ASSERT_TRUE(store_.SetAntiTheftStatus(macs[0], STATUS_OPERATE_SUCCESS));
    ASSERT_TRUE(store_.SetParaStatus(macs[1], STATUS_TRANSMIT_FAIL));
    ASSERT_TRUE(store_.SetLogoStatus(macs[2], STATUS_TRANSMIT_FINISH));
    ASSERT_TRUE(store_.SetParaStatus(macs[3], STATUS_OPERATE_SUCCESS));

    // The row already in the vector must survive, because new rows are appended after it.
    std::vector<ap_info_stu> devices(1);
    std::strcpy(devices[0].mac, "kept");
    int total = -7;
    int success = 10;
    int failure = 20;
    ASSERT_TRUE(store_.QueryDevices(&devices, &total, &success, &failure, true, SORT_BY_MAC, ""));
    // total is overwritten, from -7 to 5, while success and failure are added to: 10 + 2 and 20 +
    // 1.
    EXPECT_EQ(total, 5);
    EXPECT_EQ(success, 12);
    EXPECT_EQ(failure, 21);
    ASSERT_EQ(devices.size(), 6u);
    EXPECT_STREQ(devices[0].mac, "kept");
    // Index 0 is the kept row, so devices[2] is the second MAC and devices[3] is the third.
    EXPECT_EQ(devices[2].para_status, STATUS_TRANSMIT_FAIL);
    EXPECT_EQ(devices[3].logo_status, STATUS_TRANSMIT_FINISH);
}

TEST_F(StoreTest, UpdatesOfAnUnknownMacChangeNothing) {
    const std::string known = "00:00:00:00:00:01";
    const std::string unknown = "00:00:00:00:00:02";
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(known)));

    // A setter returns false when no row matches, as it does for the empty MAC.
    EXPECT_FALSE(store_.SetResult(unknown, RESULT_SUCCESS));
    EXPECT_FALSE(store_.SetParaStatus(unknown, STATUS_OPERATING));
    EXPECT_FALSE(store_.SetLogoStatus(unknown, STATUS_OPERATING));
    EXPECT_FALSE(store_.SetAntiTheftStatus(unknown, STATUS_OPERATING));
    EXPECT_FALSE(store_.SetAntiTheftStatus("", STATUS_OPERATING));
    EXPECT_EQ(store_.GetOverallResult(unknown), RESULT_NOT_STARTED);

    ap_info_stu device;
    std::memset(&device, 'x', sizeof(device));
    // An unknown MAC still returns true, but with the whole struct cleared, as the memcmp against
    // a zero struct shows.
    EXPECT_TRUE(store_.GetDeviceByMac(unknown, &device));
    const ap_info_stu zero{};
    EXPECT_EQ(std::memcmp(&device, &zero, sizeof(device)), 0);

    std::vector<RawRow> rows = Raw();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mac, known);
    EXPECT_EQ(rows[0].result, kNeverSet);
    EXPECT_EQ(rows[0].antitheft_status, 0);
}

TEST_F(StoreTest, EachSetterStoresItsCodeWithItsTextAndTouchesNothingElse) {
    const std::string mac = "00:00:00:00:00:01";
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    // Covers every known code plus one code above and one below the range. Those two are stored as
    // given, with an empty text.
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}) {
        const std::string text = code >= 0 && code < 8 ? kEnglishStatusTexts[code] : "";
        // Resetting first makes each round start from code 0 and empty texts, so a column checked
        // as empty proves that the setter left it alone.
        ASSERT_TRUE(store_.ResetAllStatuses());

        ASSERT_TRUE(store_.SetParaStatus(mac, code));
        RawRow row = Raw().at(0);
        EXPECT_EQ(row.para_status, code);
        EXPECT_EQ(row.para_text, text);
        EXPECT_EQ(row.logo_text, "");
        EXPECT_EQ(row.antitheft_text, "");

        ASSERT_TRUE(store_.SetLogoStatus(mac, code));
        row = Raw().at(0);
        EXPECT_EQ(row.logo_status, code);
        EXPECT_EQ(row.logo_text, text);
        EXPECT_EQ(row.antitheft_text, "");

        ASSERT_TRUE(store_.SetAntiTheftStatus(mac, code));
        row = Raw().at(0);
        EXPECT_EQ(row.antitheft_status, code);
        EXPECT_EQ(row.antitheft_text, text);
    }
}

TEST_F(StoreTest, ABatchOfStatusesLandsOnEachListedDeviceAndItsOperationOnly) {
    const std::string macs[] = {"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03"};
    for (const std::string& mac : macs) {
        ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    }
    // Pointers to members let one loop check the code and text columns of whichever operation the
    // case names.
    struct batch_case {
        DeviceOperation operation;
        int RawRow::*status;
        std::string RawRow::*text;
    } const cases[] = {
        {OPERATION_PARA, &RawRow::para_status, &RawRow::para_text},
        {OPERATION_LOGO, &RawRow::logo_status, &RawRow::logo_text},
        {OPERATION_ANTITHEFT, &RawRow::antitheft_status, &RawRow::antitheft_text},
    };
    for (const batch_case& c : cases) {
        ASSERT_TRUE(store_.ResetAllStatuses());
        // An unknown MAC in the batch changes nothing and fails nothing.
        EXPECT_TRUE(store_.SetStatuses(c.operation, {macs[0], "00:00:00:00:00:09", macs[2]},
                                       STATUS_OPERATING));
        const std::vector<RawRow> rows = Raw();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].*c.status, STATUS_OPERATING);
        EXPECT_EQ(rows[0].*c.text, kEnglishStatusTexts[STATUS_OPERATING]);
        // The device left out of the batch keeps code 0.
        EXPECT_EQ(rows[1].*c.status, 0);
        EXPECT_EQ(rows[2].*c.status, STATUS_OPERATING);
        // After the reset no code is negative, so a sum of 0 means the other two operations on the
        // first row are untouched.
        int others = 0;
        for (const batch_case& other : cases) {
            others += other.operation != c.operation ? rows[0].*other.status : 0;
        }
        EXPECT_EQ(others, 0);
    }
}

TEST_F(StoreTest, OverallResultAndSetResultFollowTheRow) {
    const std::string mac = "00:00:00:00:00:01";
    ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    EXPECT_EQ(store_.GetOverallResult(mac), RESULT_NOT_STARTED);
    // Transmit finish on the logo puts the device under way. A para failure then outranks it, and
    // anti-theft success outranks the failure.
    ASSERT_TRUE(store_.SetLogoStatus(mac, STATUS_TRANSMIT_FINISH));
    EXPECT_EQ(store_.GetOverallResult(mac), RESULT_UNDER_WAY);
    ASSERT_TRUE(store_.SetParaStatus(mac, STATUS_OPERATE_FAIL));
    EXPECT_EQ(store_.GetOverallResult(mac), RESULT_FAILURE);
    ASSERT_TRUE(store_.SetAntiTheftStatus(mac, STATUS_OPERATE_SUCCESS));
    EXPECT_EQ(store_.GetOverallResult(mac), RESULT_SUCCESS);

    // SetResult stores whatever integer it is given, as text: success becomes "0", and an
    // out-of-range -1 is kept as "-1".
    ASSERT_TRUE(store_.SetResult(mac, store_.GetOverallResult(mac)));
    EXPECT_EQ(Raw().at(0).result, "0");
    ASSERT_TRUE(store_.SetResult(mac, -1));
    EXPECT_EQ(Raw().at(0).result, "-1");
}

TEST_F(StoreTest, FoldingABatchStoresWhatEachDeviceOnItsOwnWouldGet) {
    const std::string macs[] = {"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03"};
    for (const std::string& mac : macs) {
        ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
    }
    ASSERT_TRUE(store_.SetAntiTheftStatus(macs[0], STATUS_OPERATE_SUCCESS));
    ASSERT_TRUE(store_.SetParaStatus(macs[1], STATUS_OPERATE_FAIL));
    // An unknown MAC folds to "not started" and changes no row.
    std::vector<int> results;
    // Results are appended in the order of the MACs given, one per MAC, including the unknown one.
    EXPECT_TRUE(store_.FoldResults({macs[0], macs[1], "00:00:00:00:00:09", macs[2]}, &results));
    EXPECT_EQ(results, (std::vector<int>{RESULT_SUCCESS, RESULT_FAILURE, RESULT_NOT_STARTED,
                                         RESULT_NOT_STARTED}));
    const auto rows = Raw();
    ASSERT_EQ(rows.size(), 3u);
    // The device with no statuses still gets a stored result, "3" for not started, while the NULL
    // stays only on rows that were never folded.
    EXPECT_EQ(rows[0].result, "0");
    EXPECT_EQ(rows[1].result, "1");
    EXPECT_EQ(rows[2].result, "3");
    // &mac - macs is the device's index. The third device's result sits at index 3 because the
    // unknown MAC took index 2.
    for (const std::string& mac : macs) {
        EXPECT_EQ(store_.GetOverallResult(mac),
                  results[&mac - macs == 2 ? 3 : static_cast<size_t>(&mac - macs)]);
    }
}

// A run's poll gives way to a store another process holds locked: it fails at once
// instead of sitting out the store's own wait (ten minutes here, so a poll that
// waited would hang the test), and the next poll, once the lock is gone, folds.
TEST(StorePollTest, APollOfAStoreHeldLockedFailsAtOnceAndTheNextOneFolds) {
    TempFolder folder;
    // The ten-minute wait is meant to make any wait by the poll hang the test.
    CSqlManagement store(
        folder.Path(), [](const std::string& text) { ADD_FAILURE() << text; },
        std::chrono::minutes(10));
    const std::string mac = "00:00:00:00:00:01";
    ASSERT_TRUE(store.InsertDevice(MakeDevice(mac)));
    ASSERT_TRUE(store.SetAntiTheftStatus(mac, STATUS_OPERATE_SUCCESS));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(store.GetDatabasePath().c_str(), &holder), SQLITE_OK);
    // An exclusive transaction keeps every other connection out, including readers.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<int> results;
    EXPECT_FALSE(store.FoldResults({mac}, &results));
    // Rolling back ends the transaction and releases the lock before the second poll.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(store.FoldResults({mac}, &results));
    // Anti-theft success folds to success.
    EXPECT_EQ(results, std::vector<int>{RESULT_SUCCESS});
}

TEST_F(StoreTest, ResetAllStatusesClearsEveryRow) {
    const std::string macs[] = {"00:00:00:00:00:01", "00:00:00:00:00:02"};
    for (const std::string& mac : macs) {
        ASSERT_TRUE(store_.InsertDevice(MakeDevice(mac)));
        ASSERT_TRUE(store_.SetParaStatus(mac, STATUS_OPERATE_SUCCESS));
        ASSERT_TRUE(store_.SetLogoStatus(mac, STATUS_TRANSMIT_FAIL));
        ASSERT_TRUE(store_.SetAntiTheftStatus(mac, STATUS_OPERATING));
        ASSERT_TRUE(store_.SetResult(mac, RESULT_SUCCESS));
    }
    // A reset clears the result to "", not to NULL, and sets every status to 0 with an empty text,
    // while the SSID from discovery stays.
    ASSERT_TRUE(store_.ResetAllStatuses());
    std::vector<RawRow> rows = Raw();
    ASSERT_EQ(rows.size(), 2u);
    for (const RawRow& row : rows) {
        EXPECT_EQ(row.result, "");
        EXPECT_EQ(row.para_status, 0);
        EXPECT_EQ(row.para_text, "");
        EXPECT_EQ(row.logo_status, 0);
        EXPECT_EQ(row.logo_text, "");
        EXPECT_EQ(row.antitheft_status, 0);
        EXPECT_EQ(row.antitheft_text, "");
        EXPECT_EQ(row.ssid2, "Office-2G");
    }
}

TEST_F(StoreTest, DeleteAllDevicesEmptiesTheTableForTheNextScan) {
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:00:00:00:00:01")));
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:00:00:00:00:02")));
    // After the delete, a setter finds no row and returns false.
    ASSERT_TRUE(store_.DeleteAllDevices());
    EXPECT_EQ(store_.CountDevices(), 0);
    EXPECT_TRUE(Query(true, SORT_BY_MAC, "").empty());
    EXPECT_FALSE(store_.SetResult("00:00:00:00:00:01", RESULT_SUCCESS));

    // The table stays usable: a new scan can insert again.
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:00:00:00:00:02", "Again")));
    EXPECT_EQ(store_.CountDevices(), 1);
    EXPECT_TRUE(store_.DeleteAllDevices());  // also on a table that is already empty
    EXPECT_TRUE(store_.DeleteAllDevices());
}

TEST_F(StoreTest, EmptyMacReadsTheFirstDiscoveredDevice) {
    // On an empty table the call still returns true, with the MAC empty.
    ap_info_stu device{};
    EXPECT_TRUE(store_.GetDeviceByMac("", &device));
    EXPECT_STREQ(device.mac, "");

    // 0B is inserted first, so it is returned although 0A sorts before it.
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:00:00:00:00:0B", "Found first")));
    ASSERT_TRUE(store_.InsertDevice(MakeDevice("00:00:00:00:00:0A", "Found second")));
    ASSERT_TRUE(store_.GetDeviceByMac("", &device));
    EXPECT_STREQ(device.mac, "00:00:00:00:00:0B");
    EXPECT_EQ(std::string(device.ssid2), Blanks("Found first", 33));
}

// Discovery, the apply actions, the workers, the listener and the device list all
// call the store at once; every row must stay whole.
TEST_F(StoreTest, ConcurrentCallersLeaveConsistentRows) {
    // 16 devices and 150 rounds per thread.
    constexpr int kDevices = 16;
    constexpr int kRounds = 150;
    std::vector<std::string> macs;
    for (int i = 0; i < kDevices; ++i) {
        char mac[kMacTextSize];
        // Gives 17-character MACs from "02:00:00:00:00:00" to "02:00:00:00:00:0F".
        std::snprintf(mac, sizeof(mac), "02:00:00:00:00:%02X", i);
        macs.emplace_back(mac);
    }
    // Derived from the MAC alone, so the reader can check each row. For "02:00:00:00:00:0A",
    // substr(12) is "00:0A", giving "net-00:0A".
    auto ssid_of = [](const std::string& mac) { return "net-" + mac.substr(12); };

    std::atomic<int> inconsistencies{0};
    std::atomic<int> failed_calls{0};
    std::vector<std::thread> threads;
    // Two inserters rediscover the devices with offset starting points, and each rediscovery
    // resets that row's statuses.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string& mac = macs[(round + t) % kDevices];
                if (!store_.InsertDevice(MakeDevice(mac, ssid_of(mac)))) {
                    ++failed_calls;
                }
            }
        });
    }
    // Each of the three threads writes one operation's status, one in every three devices per
    // round.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string& mac = macs[(round * 3 + t) % kDevices];
                // Ranges over 1 to 7, never 0, so a stored code 0 can only come from an insert or
                // a reset.
                const int code = 1 + (round + t) % 7;
                switch (t) {
                    case 0:
                        // The setters' return values are ignored: a status thread can reach a MAC
                        // before an inserter has created its row, and then false is expected.
                        store_.SetParaStatus(mac, code);
                        break;
                    case 1:
                        store_.SetLogoStatus(mac, code);
                        break;
                    default:
                        store_.SetAntiTheftStatus(mac, code);
                        break;
                }
                // These are two separate calls, so other threads may change the statuses between
                // them. The final check only requires a known result value.
                store_.SetResult(mac, store_.GetOverallResult(mac));
                // At rounds 49, 99 and 149, each status thread clears every row.
                if (round % 50 == 49 && !store_.ResetAllStatuses()) {
                    ++failed_calls;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<ap_info_stu> devices;
            int total = 0;
            int success = 0;
            int failure = 0;
            // "02:00" occurs in every MAC, so each query should see every row created so far. The
            // sort direction alternates each round.
            if (!store_.QueryDevices(&devices, &total, &success, &failure, round % 2 == 0,
                                     SORT_BY_MAC, "02:00")) {
                ++failed_calls;
                continue;
            }
            std::set<std::string> seen;
            for (const ap_info_stu& device : devices) {
                const std::string mac = device.mac;
                // A repeated MAC, or an SSID that does not belong to its MAC, would mean a doubled
                // or half-written row.
                if (!seen.insert(mac).second ||
                    std::string(device.ssid2) != Blanks(ssid_of(mac), 33)) {
                    ++inconsistencies;
                }
            }
            // The counters must agree with the rows returned by the same call.
            if (total != static_cast<int>(devices.size()) || success + failure > total) {
                ++inconsistencies;
            }
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failed_calls.load(), 0);
    EXPECT_EQ(inconsistencies.load(), 0);

    // The inserters reach all 16 MACs well within 150 rounds, so every device exists at the end.
    EXPECT_EQ(store_.CountDevices(), kDevices);
    std::vector<RawRow> rows = Raw();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kDevices));
    std::set<std::string> seen;
    for (const RawRow& row : rows) {
        EXPECT_TRUE(seen.insert(row.mac).second) << row.mac;
        EXPECT_EQ(row.ssid2, ssid_of(row.mac));
        // A code and its text are written together: code 0 only ever comes from
        // discovery or a reset, which leave the text empty.
        const struct {
            int code;
            const std::string& text;
        } statuses[] = {{row.para_status, row.para_text},
                        {row.logo_status, row.logo_text},
                        {row.antitheft_status, row.antitheft_text}};
        for (const auto& status : statuses) {
            ASSERT_GE(status.code, 0);
            ASSERT_LT(status.code, 8);
            EXPECT_EQ(status.text, status.code == 0 ? "" : kEnglishStatusTexts[status.code])
                << row.mac;
        }
        EXPECT_THAT(row.result, ::testing::AnyOf(kNeverSet, "", "0", "1", "2", "3"));
    }
}

// ---------------------------------------------------------------------------
// Life of the database file

TEST(StoreLifetimeTest, StaleFilesAreDeletedAtCreationAndTheFileAtDestruction) {
    TempFolder folder;
    // Path() ends in a separator, so the file is data.mdb directly inside the temp folder.
    const std::string path = folder.Path() + "data.mdb";
    {
        // Each stream is a temporary that closes at the end of its statement, before the store
        // opens the folder.
        std::ofstream(path) << "not a database, left by an earlier run";
        std::ofstream(path + "-journal") << "stale journal";
    }
    int failures = 0;
    {
        // The inner scope makes the destructor run before the checks below, and the destructor
        // deletes the database file.
        CSqlManagement store(folder.Path(), [&](const std::string&) { ++failures; });
        ASSERT_TRUE(store.IsOpen());
        EXPECT_EQ(store.GetDatabasePath(), path);
        // The junk file left from before is replaced, not read: the store opens empty and reports
        // no failure.
        EXPECT_EQ(store.CountDevices(), 0);
        EXPECT_FALSE(FileExists(path + "-journal"));
        ASSERT_TRUE(store.InsertDevice(MakeDevice("00:00:00:00:00:01")));
        EXPECT_EQ(store.CountDevices(), 1);
        EXPECT_TRUE(FileExists(path));
    }
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + "-journal"));
}

TEST(StoreLifetimeTest, UnopenableDatabaseReportsOnceAndMakesEveryOperationNeutral) {
    TempFolder folder;
    // The folder does not exist, so the database cannot be created inside it.
    const std::string missing = folder.Path() + "no-such-folder/";
    std::vector<std::string> messages;
    CSqlManagement store(missing, [&](const std::string& text) { messages.push_back(text); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kOpenFailure);

    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.InsertDevice(MakeDevice("00:00:00:00:00:01")));
    // The outputs are given known contents so the checks below can prove that a failed query left
    // them untouched.
    std::vector<ap_info_stu> devices(2);
    int total = 5;
    int success = 6;
    int failure = 7;
    EXPECT_FALSE(store.QueryDevices(&devices, &total, &success, &failure, true, SORT_BY_MAC, ""));
    EXPECT_EQ(devices.size(), 2u);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(success, 6);
    EXPECT_EQ(failure, 7);
    ap_info_stu device{};
    EXPECT_FALSE(store.GetDeviceByMac("00:00:00:00:00:01", &device));
    EXPECT_FALSE(store.GetDeviceByMac("", &device));
    EXPECT_FALSE(store.SetResult("00:00:00:00:00:01", RESULT_SUCCESS));
    EXPECT_EQ(store.GetOverallResult("00:00:00:00:00:01"), RESULT_NOT_STARTED);
    std::vector<int> folded;
    // The fold fails but still gives one not-started result for each MAC.
    EXPECT_FALSE(store.FoldResults({"00:00:00:00:00:01"}, &folded));
    EXPECT_EQ(folded, std::vector<int>{RESULT_NOT_STARTED});
    EXPECT_FALSE(store.ResetAllStatuses());
    EXPECT_FALSE(store.DeleteAllDevices());
    EXPECT_FALSE(store.SetParaStatus("00:00:00:00:00:01", STATUS_OPERATING));
    EXPECT_FALSE(store.SetLogoStatus("00:00:00:00:00:01", STATUS_OPERATING));
    EXPECT_FALSE(store.SetAntiTheftStatus("00:00:00:00:00:01", STATUS_OPERATING));
    EXPECT_EQ(store.CountDevices(), 0);
    // LastError starts with the database path on its own line and names SQLite as the source.
    EXPECT_THAT(store.LastError(), StartsWith("Connection String = " + missing + "data.mdb\n"));
    EXPECT_THAT(store.LastError(), HasSubstr("Source = SQLite"));
    // The sink was called once, at construction, and no later operation reported again.
    EXPECT_EQ(messages.size(), 1u);
}

TEST(StoreLifetimeTest, OpenFailureWithoutAMessageSinkGoesToTheDiagnosticLog) {
    TempFolder home;
    // GetProgramFolder is called after this setting, and the log path comes from it.
    setenv("PLINDAR_HOME", home.Path().c_str(), 1);
    const std::string log_path = GetProgramFolder() + "Diagnostic.log";
    // The folder is made to exist before the store tries to log there.
    std::filesystem::create_directories(GetProgramFolder());
    {
        // With a null sink, the open failure goes to Diagnostic.log instead.
        CSqlManagement store(home.Path() + "missing/", nullptr);
        EXPECT_FALSE(store.IsOpen());
    }
    const std::string log = ReadWholeFile(log_path);
    EXPECT_THAT(log, HasSubstr(std::string("[ERROR]")));
    // The entry is tagged [ERROR] and the line ends in CRLF.
    EXPECT_THAT(log, HasSubstr(std::string(kOpenFailure) + "\r\n"));
}

TEST(StoreLifetimeTest, TheProcessWideStoreIsCreatedOnceAndReleasedWithItsFile) {
    TempFolder folder;
    int failures = 0;
    // The first CreateInstance builds the process-wide store in this folder.
    CSqlManagement& created =
        CSqlManagement::CreateInstance(folder.Path(), [&](const std::string&) { ++failures; });
    EXPECT_TRUE(created.IsOpen());
    EXPECT_EQ(&CSqlManagement::GetInstance(), &created);
    TempFolder other;
    // A second CreateInstance returns the same store and ignores its arguments, so the other
    // folder gets no database file.
    EXPECT_EQ(&CSqlManagement::CreateInstance(other.Path(), nullptr), &created);
    ASSERT_TRUE(CSqlManagement::GetInstance().InsertDevice(MakeDevice("00:00:00:00:00:01")));
    EXPECT_TRUE(FileExists(folder.Path() + "data.mdb"));
    EXPECT_FALSE(FileExists(other.Path() + "data.mdb"));

    // Releasing destroys the store, which deletes its database file.
    CSqlManagement::ReleaseInstance();
    EXPECT_FALSE(FileExists(folder.Path() + "data.mdb"));
    EXPECT_EQ(failures, 0);

    // After a release, CreateInstance builds a new, empty store in the folder it is given.
    CSqlManagement& again = CSqlManagement::CreateInstance(other.Path(), nullptr);
    EXPECT_EQ(again.CountDevices(), 0);
    // Releasing again leaves no instance behind for later tests.
    CSqlManagement::ReleaseInstance();
    EXPECT_FALSE(FileExists(other.Path() + "data.mdb"));
}

}  // namespace
}  // namespace plindar
