// What plindar-cli does when a record of an apply run cannot be written: a run-log
// folder that is a file, a full disk under the run logs or the receipts, a
// read-only one. Each failure is named once on stderr with its cause and the run
// ends with its own exit status. The disks are small tmpfs mounts and read-only
// binds the test makes, so it runs as root and skips otherwise.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/text.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;
using test::BackgroundProcess;
using test::CliCommand;
using test::process_result;
using test::RunProgram;

constexpr int kExitRecordFailed = 3;
// Small enough to fill in a moment, large enough for tmpfs to accept.
constexpr char kSmallDisk[] = "size=64k";

// A mount the test made, undone at the end of the case.
class ScopedMount {
public:
    // A tmpfs of `options` at `target`, filled to the last block when `fill`.
    bool Tmpfs(const std::string& target, bool fill, std::string* error) {
        if (::mount("tmpfs", target.c_str(), "tmpfs", 0, kSmallDisk) != 0) {
            *error = std::strerror(errno);
            return false;
        }
        target_ = target;
        if (fill) {
            std::ofstream filler(target + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        return true;
    }
    // `target` bound onto itself, read-only.
    bool ReadOnly(const std::string& target, std::string* error) {
        if (::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            *error = std::strerror(errno);
            return false;
        }
        target_ = target;
        if (::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
            *error = std::strerror(errno);
            return false;
        }
        return true;
    }
    ~ScopedMount() {
        if (!target_.empty()) {
            ::umount2(target_.c_str(), MNT_DETACH);
        }
    }

private:
    std::string target_;
};

std::vector<std::string> AntiTheftRun(const std::string& home) {
    return CliCommand(home, {"--simulate", "2", "--sim-clock-rate", test::kFastSimClock,
                             "antitheft", "--lockcode", "Ab12", "--confirm", "Ab12", "--acname",
                             "AC-01", "--dns1", "8.8.8.8", "--devices", "all"});
}

enum RecordFault { kLogIsAFile, kLogDiskFull, kReceiptDiskFull, kLogReadOnly };

struct record_fault_case {
    const char* id;  // the case's name in the test's
    const char* name;
    RecordFault fault;
    const char* file;   // below the home: the file that must be named
    const char* cause;  // the system's words for the failure
};

void PrintTo(const record_fault_case& c, std::ostream* out) {
    *out << c.name;
}

class CliRecordFault : public ::testing::TestWithParam<record_fault_case> {};

TEST_P(CliRecordFault, ARunWhoseRecordsCannotBeWrittenSaysWhichAndWhyOnceAndEndsWithItsOwnStatus) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small tmpfs and read-only binds";
    }
    const record_fault_case& c = GetParam();
    test::TempFolder home;
    // A first run gives the home its resources and both folders.
    process_result first = RunProgram(AntiTheftRun(home.Path()));
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;

    ScopedMount mount;
    std::string error;
    const std::string log = home.Path() + "Log";
    const std::string receipts = home.Path() + "Receipts";
    switch (c.fault) {
        case kLogIsAFile:
            fs::remove_all(log);
            std::ofstream(log) << "not a folder";
            break;
        case kLogDiskFull:
            fs::remove_all(log);
            fs::create_directory(log);
            if (!mount.Tmpfs(log, true, &error)) {
                GTEST_SKIP() << "cannot mount a tmpfs here: " << error;
            }
            break;
        case kReceiptDiskFull:
            if (!mount.Tmpfs(receipts, true, &error)) {
                GTEST_SKIP() << "cannot mount a tmpfs here: " << error;
            }
            break;
        case kLogReadOnly:
            if (!mount.ReadOnly(log, &error)) {
                GTEST_SKIP() << "cannot make a read-only bind here: " << error;
            }
            break;
    }

    process_result run = RunProgram(AntiTheftRun(home.Path()));
    EXPECT_EQ(run.exit_code, kExitRecordFailed) << run.out << run.err;
    // Both devices' entries go to one file: it is named once, with the cause.
    const std::string named = "plindar-cli: cannot write " + home.Path() + c.file;
    EXPECT_EQ(test::CountOf(run.err, named), 1u) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    // The devices themselves succeeded, and the table says so.
    EXPECT_NE(run.out.find("2 of 2 devices succeeded"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliRecordFault,
    ::testing::Values(record_fault_case{"LogIsAFile", "the run-log folder is a file", kLogIsAFile,
                                        "Log/", "Not a directory"},
                      record_fault_case{"LogDiskFull", "the run logs' disk is full", kLogDiskFull,
                                        "Log/", "No space left on device"},
                      record_fault_case{"ReceiptDiskFull", "the receipts' disk is full",
                                        kReceiptDiskFull, "Receipts/", "No space left on device"},
                      record_fault_case{"LogReadOnly", "the run logs' disk is read-only",
                                        kLogReadOnly, "Log/", "Read-only file system"}),
    [](const ::testing::TestParamInfo<record_fault_case>& info) {
        return std::string(info.param.id);
    });

// Another process holds the results store locked past SQLite's wait while the run
// is on: the run ends, naming the store and the cause, with the records status,
// instead of ending "0 of 2 succeeded" with no word of why.
TEST(CliRecords, AStoreLockedByAnotherProcessEndsTheRunNamingTheStoreAndTheCause) {
    test::TempFolder home;
    // Silent devices keep the transfers going for their 5 s: time to take the lock.
    std::vector<std::string> args = AntiTheftRun(home.Path());
    args.insert(args.begin() + 5, "--sim-silent");
    BackgroundProcess run(args, test::ErrorOutput::kWithOutput);
    ASSERT_TRUE(run.WaitForLine("devices transferred"));

    const std::string store = home.Path() + "data.mdb";
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
    // The program may be writing at this moment: wait for it, as it will for us.
    sqlite3_busy_timeout(holder, 10000);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string named = "plindar-cli: cannot write " + store + ": database is locked";
    const bool said = run.WaitForLine(named, 30);
    const bool ended = said && run.WaitForLine("the run ends: the results store cannot be written");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(said);
    ASSERT_TRUE(ended);
    std::string rest;
    EXPECT_EQ(run.Wait(&rest), kExitRecordFailed) << rest;
    EXPECT_NE(rest.find("0 of 2 devices succeeded."), std::string::npos) << rest;
    EXPECT_EQ(rest.find(named), std::string::npos) << "named twice: " << rest;
}

}  // namespace
}  // namespace plindar
