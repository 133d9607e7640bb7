// Where plindar-cli reads and writes when it runs installed under a prefix, from an
// unpacked copy, or against a named folder: a copy of the staged program is laid
// out each way and made to save a template, the one file it changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "records/install_paths.h"
#include "records/program_folder.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;
using test::process_result;
using test::RunProgram;
using test::StagedProgram;

constexpr char kTemplateFile[] = "IniTemplate/Config.ini";
constexpr char kTemplateName[] = "FolderRuleTemplate";

void CopyResources(const std::string& to) {
    const std::string stage = fs::path(StagedProgram("plindar-cli")).parent_path().string() + "/";
    fs::create_directories(to);
    for (const char* name : kShippedResources) {
        fs::copy(stage + name, to + name, fs::copy_options::recursive);
    }
}

// Every file below `folder` with its size and time of last change.
std::map<std::string, std::string> Listing(const std::string& folder) {
    std::map<std::string, std::string> listing;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        std::string stamp =
            entry.is_regular_file()
                ? std::to_string(entry.file_size()) + "@" +
                      std::to_string(entry.last_write_time().time_since_epoch().count())
                : "folder";
        listing[fs::relative(entry.path(), folder).string()] = stamp;
    }
    return listing;
}

class CliFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed: the program in bin/, its resources where bin/ leads to.
        fs::create_directories(Bin());
        fs::copy_file(StagedProgram("plindar-cli"), Bin() + "plindar-cli");
        CopyResources(Shared());
        // Unpacked: the program with its resources beside it.
        CopyResources(Unpacked());
        fs::copy_file(StagedProgram("plindar-cli"), Unpacked() + "plindar-cli");
        fs::create_directories(Home());
    }

    std::string Bin() const { return root_.Path() + "prefix/bin/"; }
    std::string Shared() const {
        return fs::weakly_canonical(Bin() + kResourceFolderFromBinFolder).string() + "/";
    }
    std::string Unpacked() const { return root_.Path() + "unpacked/"; }
    std::string Home() const { return root_.Path() + "home/"; }
    std::string UserData() const { return Home() + ".local/share/plindar/"; }
    std::string Named() const { return root_.Path() + "named/"; }

    // The program under a clean environment: only HOME (and PLINDAR_HOME when
    // given) say where the user's files go.
    process_result Run(const std::string& program, const std::string& plindar_home,
                       const std::vector<std::string>& args) {
        std::vector<std::string> argv = {
            "/usr/bin/env", "-u", "PLINDAR_HOME", "-u", "XDG_DATA_HOME", "HOME=" + Home()};
        if (!plindar_home.empty()) {
            argv.push_back("PLINDAR_HOME=" + plindar_home);
        }
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }

    test::TempFolder root_;
};

TEST_F(CliFolders, EachLayoutWritesOnlyIntoItsProgramFolder) {
    const std::vector<std::string> save = {"template", "save", kTemplateName, "--acname", "AC-01"};
    const struct {
        const char* name;
        std::string program;
        std::string plindar_home;
        std::vector<std::string> options;
        std::string written;   // the folder whose template file changes
        bool seeded_with_all;  // it also gets every shipped resource copied in
        std::string shipped;   // what must stay as it was
    } cases[] = {
        {"installed", Bin() + "plindar-cli", "", {}, UserData(), false, Shared()},
        {"installed with PLINDAR_HOME",
         Bin() + "plindar-cli",
         Named(),
         {},
         Named(),
         true,
         Shared()},
        {"installed with --home",
         Bin() + "plindar-cli",
         "",
         {"--home", Named()},
         Named(),
         true,
         Shared()},
        // Last: the cases above check that the unpacked copy was left alone.
        {"unpacked", Unpacked() + "plindar-cli", "", {}, Unpacked(), true, Shared()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(UserData().substr(0, UserData().size() - 1));
        fs::remove_all(Named());
        const auto shipped_before = Listing(c.shipped);
        const auto bin_before = Listing(Bin());

        std::vector<std::string> args = c.options;
        args.insert(args.end(), save.begin(), save.end());
        process_result saved = Run(c.program, c.plindar_home, args);
        ASSERT_EQ(saved.exit_code, 0) << saved.err;
        args = c.options;
        args.insert(args.end(),
                    {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "scan"});
        process_result scanned = Run(c.program, c.plindar_home, args);
        ASSERT_EQ(scanned.exit_code, 0) << scanned.err;
        EXPECT_NE(scanned.out.find("3 devices found"), std::string::npos) << scanned.out;

        EXPECT_NE(test::ReadWholeFile(c.written + kTemplateFile).find(kTemplateName),
                  std::string::npos);
        EXPECT_EQ(HoldsShippedResources(c.written), c.seeded_with_all);
        if (c.written != UserData()) {
            EXPECT_FALSE(fs::exists(UserData())) << "wrote into the user's data folder";
        }
        if (c.written != Unpacked()) {
            EXPECT_EQ(test::ReadWholeFile(Unpacked() + kTemplateFile).find(kTemplateName),
                      std::string::npos);
        }
        EXPECT_EQ(Listing(c.shipped), shipped_before) << "changed the shipped resources";
        EXPECT_EQ(Listing(Bin()), bin_before) << "wrote beside the installed program";
    }
}

TEST_F(CliFolders, InstalledCopiesInOnlyTheTemplateFileAndKeepsTheDataFolderPrivate) {
    // The look and the texts stay shared; a user copies Setting.ini in to change it.
    process_result first = Run(Bin() + "plindar-cli", "", {"template", "list"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(fs::exists(UserData() + kTemplateFile));
    EXPECT_FALSE(fs::exists(UserData() + "Setting.ini"));
    EXPECT_FALSE(fs::exists(UserData() + "Skin"));
    EXPECT_FALSE(fs::exists(UserData() + "Languages"));
    EXPECT_EQ(fs::status(UserData()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace plindar
