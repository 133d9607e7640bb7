// Tests of the daily run logs: file bytes, folders, headers, failures and threads.
#include "records/run_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace plindar {
namespace {

// The header and every entry end in "\n\r\n", and their fields are separated by tabs.
const std::string kRunLogHeader = "MAC\t\t\tType\t\tDate\n\r\n";
const std::string kMacA = "AA:BB:CC:DD:EE:01";
const std::string kMacB = "AA:BB:CC:DD:EE:02";

// Only the date and time fields are set, with the month turned from 1-based to 0-based.
// WriteRunLog is handed this tm directly, so it is never normalised.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// An entry is the MAC, the kind word and a "YYYY-MM-DD hh:mm:ss" time, joined by tabs and ended by
// "\n\r\n".
std::string Entry(const std::string& mac, const std::string& word, const std::string& time) {
    return mac + "\t" + word + "\t" + time + "\n\r\n";
}

// Gives today's local date in the same shape as a day folder's name. Sixteen bytes hold the ten
// characters plus the terminator.
std::string TodayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return text;
}

class RunLogTest : public ::testing::Test {
protected:
    // Day folders sit under Log/ in the program folder, one for each date.
    std::string DayFolder(const std::string& date) const {
        return home_.Path() + "Log/" + date + "/";
    }

    test::TempFolder home_;
    COperateCharacter writer_;
    // A fixed moment, 2024-03-09 14:05:07, so that folder names and time texts can be compared
    // exactly.
    const std::tm afternoon_ = LocalTime(2024, 3, 9, 14, 5, 7);
};

TEST_F(RunLogTest, FirstEntryOfTheDayCreatesFolderAndHeaderLaterEntriesOnlyAppend) {
    ASSERT_FALSE(test::FileExists(home_.Path() + "Log"));
    // No Log folder exists before this call, so this call must create both Log and the day folder.
    EXPECT_TRUE(WriteRunLog(RUN_LOG_PARA, &writer_, kMacA, true, home_.Path(), afternoon_));

    const std::string success = DayFolder("2024-03-09") + "Success.txt";
    const std::string first = kRunLogHeader + Entry(kMacA, "PARA_DATA", "2024-03-09 14:05:07");
    EXPECT_EQ(test::ReadWholeFile(success), first);

    // Two reports within one second share their time text.
    EXPECT_TRUE(WriteRunLog(RUN_LOG_LOGO, &writer_, kMacB, true, home_.Path(), afternoon_));
    // The second entry is appended after the first without a second header, and the logo kind
    // writes LOG_DATA.
    EXPECT_EQ(test::ReadWholeFile(success),
              first + Entry(kMacB, "LOG_DATA", "2024-03-09 14:05:07"));
    // Success entries alone never create Fail.txt.
    EXPECT_FALSE(test::FileExists(DayFolder("2024-03-09") + "Fail.txt"));
}

TEST_F(RunLogTest, FailureGoesToFailTxtWithItsOwnHeaderAndLeavesSuccessUntouched) {
    ASSERT_TRUE(WriteRunLog(RUN_LOG_PARA, &writer_, kMacA, true, home_.Path(), afternoon_));
    const std::string success = DayFolder("2024-03-09") + "Success.txt";
    const std::string success_before = test::ReadWholeFile(success);

    const std::tm later = LocalTime(2024, 3, 9, 14, 6, 30);
    // A false success flag sends the entry to Fail.txt. Being new, that file gets its own header.
    EXPECT_TRUE(WriteRunLog(RUN_LOG_LOGO, &writer_, kMacB, false, home_.Path(), later));
    EXPECT_EQ(test::ReadWholeFile(DayFolder("2024-03-09") + "Fail.txt"),
              kRunLogHeader + Entry(kMacB, "LOG_DATA", "2024-03-09 14:06:30"));
    EXPECT_EQ(test::ReadWholeFile(success), success_before);
}

TEST_F(RunLogTest, KindWordFollowsTheKindAndEveryOtherKindIsTheCommand) {
    struct KindCase {
        int kind;
        const char* word;
    };
    // Only the para and logo kinds have words of their own. Any other value, including 7, 0 and
    // -1, falls back to JSON_CMD_DATA.
    const KindCase cases[] = {{RUN_LOG_PARA, "PARA_DATA"},
                              {RUN_LOG_LOGO, "LOG_DATA"},
                              {RUN_LOG_ANTITHEFT, "JSON_CMD_DATA"},
                              {7, "JSON_CMD_DATA"},
                              {0, "JSON_CMD_DATA"},
                              {-1, "JSON_CMD_DATA"}};
    std::string expected = kRunLogHeader;
    for (const KindCase& c : cases) {
        // Every case is a failure, so all entries gather in one Fail.txt, in table order, under a
        // single header.
        EXPECT_TRUE(WriteRunLog(c.kind, &writer_, kMacA, false, home_.Path(), afternoon_));
        expected += Entry(kMacA, c.word, "2024-03-09 14:05:07");
    }
    EXPECT_EQ(test::ReadWholeFile(DayFolder("2024-03-09") + "Fail.txt"), expected);
}

TEST_F(RunLogTest, ExistingFileEvenAnEmptyOneGetsNoHeader) {
    const std::string folder = DayFolder("2024-03-09");
    std::filesystem::create_directories(folder);
    // An empty Success.txt already exists, so whether a file exists decides the header, not its
    // size.
    std::ofstream(folder + "Success.txt", std::ios::binary).flush();
    const std::string earlier = "kept from an earlier run\n\r\n";
    std::ofstream(folder + "Fail.txt", std::ios::binary) << earlier;

    EXPECT_TRUE(WriteRunLog(RUN_LOG_ANTITHEFT, &writer_, kMacA, true, home_.Path(), afternoon_));
    EXPECT_TRUE(WriteRunLog(RUN_LOG_ANTITHEFT, &writer_, kMacB, false, home_.Path(), afternoon_));

    // The empty file gets the entry alone, with no header in front of it.
    EXPECT_EQ(test::ReadWholeFile(folder + "Success.txt"),
              Entry(kMacA, "JSON_CMD_DATA", "2024-03-09 14:05:07"));
    // The earlier text is kept as it was, and the new entry goes after it.
    EXPECT_EQ(test::ReadWholeFile(folder + "Fail.txt"),
              earlier + Entry(kMacB, "JSON_CMD_DATA", "2024-03-09 14:05:07"));
}

// The folder date and the time text both come from the one tm. 23:59:59 on 31 December lands in
// 2023-12-31, and the next second starts 2024-01-01.
TEST_F(RunLogTest, DateFolderAndTimeTextComeFromTheSameClockReading) {
    EXPECT_TRUE(WriteRunLog(RUN_LOG_PARA, &writer_, kMacA, true, home_.Path(),
                            LocalTime(2023, 12, 31, 23, 59, 59)));
    EXPECT_TRUE(WriteRunLog(RUN_LOG_PARA, &writer_, kMacB, true, home_.Path(),
                            LocalTime(2024, 1, 1, 0, 0, 0)));

    EXPECT_EQ(test::ReadWholeFile(DayFolder("2023-12-31") + "Success.txt"),
              kRunLogHeader + Entry(kMacA, "PARA_DATA", "2023-12-31 23:59:59"));
    EXPECT_EQ(test::ReadWholeFile(DayFolder("2024-01-01") + "Success.txt"),
              kRunLogHeader + Entry(kMacB, "PARA_DATA", "2024-01-01 00:00:00"));
}

TEST_F(RunLogTest, ProgramFolderWithoutTrailingSlashStillHoldsTheLogFolder) {
    std::string folder = home_.Path();
    // With the trailing '/' dropped, Log must still be made inside this folder, not beside it.
    folder.pop_back();
    EXPECT_TRUE(WriteRunLog(RUN_LOG_LOGO, &writer_, kMacA, true, folder, afternoon_));
    EXPECT_EQ(test::ReadWholeFile(DayFolder("2024-03-09") + "Success.txt"),
              kRunLogHeader + Entry(kMacA, "LOG_DATA", "2024-03-09 14:05:07"));
}

TEST_F(RunLogTest, DefaultsUseTheProgramFolderAndTheLocalClock) {
    // Before anything asks for the program folder (each case is its own process).
    setenv("PLINDAR_HOME", home_.Path().c_str(), 1);
    // Reading the date before and after the call brackets the clock reading WriteRunLog takes for
    // itself.
    const std::string day_before = TodayText();
    EXPECT_TRUE(WriteRunLog(RUN_LOG_ANTITHEFT, &writer_, kMacA, false));
    const std::string day_after = TodayText();

    // Around midnight the entry may belong to either day, but folder and time agree.
    std::string day = day_before;
    // Uses whichever of the two day folders actually got the file.
    if (!test::FileExists(DayFolder(day) + "Fail.txt")) {
        day = day_after;
    }
    const std::string log = test::ReadWholeFile(DayFolder(day) + "Fail.txt");
    const std::string prefix = kRunLogHeader + kMacA + "\tJSON_CMD_DATA\t" + day + " ";
    ASSERT_EQ(log.compare(0, prefix.size(), prefix), 0) << log;
    // After the date and a space come exactly eight characters of hh:mm:ss and the three-byte line
    // end.
    EXPECT_EQ(log.size(), prefix.size() + std::string("hh:mm:ss\n\r\n").size()) << log;
}

TEST_F(RunLogTest, AppendLogTextWritesWholeTextsAndRefusesEmptyOnes) {
    const std::string path = home_.Path() + "append.txt";
    // An empty text is refused before the file is even created.
    EXPECT_FALSE(writer_.AppendLogText("", path));
    EXPECT_FALSE(test::FileExists(path));

    // Far longer than any run-log line: written whole, nothing cut.
    const std::string long_text(1000, 'x');
    const std::string with_newlines = "a\nb\r\n";
    EXPECT_TRUE(writer_.AppendLogText(long_text, path));
    EXPECT_TRUE(writer_.AppendLogText(with_newlines, path));
    EXPECT_FALSE(writer_.AppendLogText("", path));
    // Each accepted text is followed by "\r\n", so "a\nb\r\n" ends in "\r\n\r\n". The refused
    // empty text adds nothing between them.
    EXPECT_EQ(test::ReadWholeFile(path), long_text + "\r\n" + with_newlines + "\r\n");
}

TEST_F(RunLogTest, UnwritableFilesLoseTheEntryQuietlyButLeaveADiagnostic) {
    // Points the program folder here, so that Diagnostic.log is written inside home_.
    setenv("PLINDAR_HOME", home_.Path().c_str(), 1);
    const std::string diagnostic = home_.Path() + "Diagnostic.log";

    // A folder where the file should be: it cannot be opened for appending.
    const std::string folder = DayFolder("2024-03-09");
    // A folder named Success.txt stands where the file should be.
    std::filesystem::create_directories(folder + "Success.txt");
    EXPECT_FALSE(writer_.AppendLogText("line", folder + "Success.txt"));
    EXPECT_FALSE(test::FileExists(diagnostic)) << "AppendLogText itself only reports by result";

    // The entry is lost, yet WriteRunLog still returns true. Diagnostic.log gets an [ERROR] line
    // naming the path.
    EXPECT_TRUE(WriteRunLog(RUN_LOG_PARA, &writer_, kMacA, true, home_.Path(), afternoon_));
    std::string log = test::ReadWholeFile(diagnostic);
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find(folder + "Success.txt"), std::string::npos) << log;

    // A plain file named like the Log folder: no day folder can be made under it.
    test::TempFolder other;
    std::ofstream(other.Path() + "Log", std::ios::binary) << "not a folder";
    // The diagnostic still goes to home_, not to other. The file named Log is left unchanged, and
    // the message names the Fail.txt path it could not reach.
    EXPECT_TRUE(WriteRunLog(RUN_LOG_LOGO, &writer_, kMacB, false, other.Path(), afternoon_));
    EXPECT_EQ(test::ReadWholeFile(other.Path() + "Log"), "not a folder");
    log = test::ReadWholeFile(diagnostic);
    EXPECT_NE(log.find(other.Path() + "Log/2024-03-09/Fail.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot create the folder"), std::string::npos) << log;

    // No writer: nothing is written anywhere, and the caller still goes on.
    EXPECT_TRUE(WriteRunLog(RUN_LOG_ANTITHEFT, nullptr, kMacB, true, home_.Path(),
                            LocalTime(2024, 3, 10, 8, 0, 0)));
    // With no writer, not even the day folder is made.
    EXPECT_FALSE(test::FileExists(DayFolder("2024-03-10")));
    log = test::ReadWholeFile(diagnostic);
    EXPECT_NE(log.find("no writer"), std::string::npos) << log;
}

TEST_F(RunLogTest, ThreadsSharingOneWriterGetOneHeaderAndWholeLines) {
    constexpr int kThreads = 8;
    constexpr int kEntriesPerThread = 50;
    // The latch lets all eight threads start writing at once, so the first-entry header check is
    // contested.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Thread suffixes run 10 to 17 in decimal, so each thread's MAC is distinct.
            const std::string mac = "AA:BB:CC:DD:EE:" + std::to_string(10 + t);
            start.arrive_and_wait();
            for (int i = 0; i < kEntriesPerThread; ++i) {
                // All threads use one time and one Success.txt, so every entry line of a given
                // thread is identical.
                WriteRunLog(RUN_LOG_ANTITHEFT, &writer_, mac, true, home_.Path(), afternoon_);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    const std::string log = test::ReadWholeFile(DayFolder("2024-03-09") + "Success.txt");
    ASSERT_EQ(log.compare(0, kRunLogHeader.size(), kRunLogHeader), 0)
        << "the file must open with the header";
    std::map<std::string, int> entries;
    // Splits the text after the header on "\n\r\n". Each piece must be one whole entry.
    for (size_t start_at = kRunLogHeader.size(); start_at < log.size();) {
        size_t end = log.find("\n\r\n", start_at);
        ASSERT_NE(end, std::string::npos) << "unterminated record: " << log.substr(start_at);
        ++entries[log.substr(start_at, end + 3 - start_at)];
        start_at = end + 3;
    }
    // Exactly eight distinct pieces are allowed; a second header or a torn line would add a key.
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads)) << "a header or torn line crept in";
    for (int t = 0; t < kThreads; ++t) {
        const std::string mac = "AA:BB:CC:DD:EE:" + std::to_string(10 + t);
        // Each thread's line must appear 50 times, 400 entries in all.
        EXPECT_EQ(entries[Entry(mac, "JSON_CMD_DATA", "2024-03-09 14:05:07")], kEntriesPerThread)
            << mac;
    }
}

}  // namespace
}  // namespace plindar
