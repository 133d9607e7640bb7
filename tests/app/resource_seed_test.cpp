// Seeding a program folder with the shipped resources: whole copies only, broken
// copies repaired at the next start, the operator's templates file reported
// instead of replaced. The full-disk case runs on a small tmpfs the test mounts
// (as root; skipped otherwise).
#include "engine/resource_seed.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A small shipped tree: a settings file, a folder of languages, the batch sheet
// template and the operator's templates file (shipped with one template).
class ResourceSeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        Write(Shipped() + "Setting.ini", "[Look]\nFont=Sans\n");
        Write(Shipped() + "Languages/English.lng", "[ProgramOutStr]\nok=Ok\n");
        Write(Shipped() + "ExcelTemplate/Template.xls", std::string(5000, 'x'));
        Write(Shipped() + "IniTemplate/Config.ini", "[Shipped]\nAcName=AC\n");
    }
    std::string Shipped() const { return shipped_.Path(); }
    std::string Folder() const { return folder_.Path(); }
    std::vector<std::string> Seed() {
        std::vector<std::string> problems;
        SeedResources(Shipped(), Folder(),
                      {"Setting.ini", "Languages", "ExcelTemplate", "IniTemplate"}, &problems);
        return problems;
    }
    std::string Read(const std::string& path) { return test::ReadWholeFile(path); }

    test::TempFolder shipped_;
    test::TempFolder folder_;
};

TEST_F(ResourceSeedTest, BrokenCopiesAreRepairedAndTheTemplatesFileIsReportedInstead) {
    ASSERT_TRUE(Seed().empty());
    const char* const kFiles[] = {"Setting.ini", "Languages/English.lng",
                                  "ExcelTemplate/Template.xls", "IniTemplate/Config.ini"};
    for (const char* file : kFiles) {
        EXPECT_EQ(Read(Folder() + file), Read(Shipped() + file)) << file;
    }

    const struct {
        const char* file;
        const char* damage;  // "empty", "dangling" (unreadable) or "edited"
        bool repaired;       // the shipped copy is back
        const char* reported;
    } cases[] = {
        {"ExcelTemplate/Template.xls", "empty", true, nullptr},
        {"Languages/English.lng", "empty", true, nullptr},
        {"Setting.ini", "dangling", true, nullptr},
        {"Setting.ini", "edited", false, nullptr},  // the operator's own look stays
        {"IniTemplate/Config.ini", "edited", false, nullptr},
        {"IniTemplate/Config.ini", "empty", false, "is empty; it holds the operator's templates"},
        {"IniTemplate/Config.ini", "dangling", false, "is unreadable (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.damage);
        const std::string path = Folder() + c.file;
        fs::remove(path);
        if (std::string(c.damage) == "dangling") {
            fs::create_symlink(Folder() + "nowhere", path);
        } else {
            Write(path, std::string(c.damage) == "empty" ? "" : "[Mine]\n");
        }
        std::vector<std::string> problems = Seed();
        if (c.repaired) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_EQ(Read(path), Read(Shipped() + c.file));
            EXPECT_FALSE(fs::is_symlink(path));
        } else if (c.reported != nullptr) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].rfind(path + " ", 0), 0u) << problems[0];
            EXPECT_NE(problems[0].find(c.reported), std::string::npos) << problems[0];
        } else {
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_EQ(Read(path), "[Mine]\n");
        }
        // Put the good copy back for the next case.
        fs::remove(path);
        ASSERT_TRUE(Seed().empty());
    }
}

// A templates file shipped empty (no templates yet) is fine empty.
TEST_F(ResourceSeedTest, AnEmptyTemplatesFileIsFineWhenItShipsEmpty) {
    Write(Shipped() + "IniTemplate/Config.ini", "");
    ASSERT_TRUE(Seed().empty());
    EXPECT_TRUE(Seed().empty());
    EXPECT_EQ(fs::file_size(Folder() + "IniTemplate/Config.ini"), 0u);
}

// A first start on a nearly full disk: every copy is whole or absent, never empty
// or cut, and the next start with room completes the folder.
TEST_F(ResourceSeedTest, OnAFullDiskNoCopyIsLeftCutAndTheNextStartCompletesTheFolder) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    const std::string disk = Folder() + "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct unmount {
        std::string target;
        ~unmount() { ::umount2(target.c_str(), MNT_DETACH); }
    } unmount_at_end{disk};

    std::vector<std::string> problems;
    const std::vector<std::string> names = {"Setting.ini", "Languages", "ExcelTemplate",
                                            "IniTemplate"};
    SeedResources(Shipped(), disk + "/", names, &problems);
    ASSERT_FALSE(problems.empty()) << "8 KiB should not hold the 5000-byte sheet and the rest";
    EXPECT_NE(problems[0].find("No space left on device"), std::string::npos) << problems[0];
    for (const auto& entry : fs::recursive_directory_iterator(disk)) {
        if (entry.is_regular_file()) {
            const std::string relative = fs::relative(entry.path(), disk).string();
            EXPECT_EQ(Read(entry.path().string()), Read(Shipped() + relative)) << relative;
        }
    }

    ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT, "size=1m"), 0)
        << std::strerror(errno);
    problems.clear();
    SeedResources(Shipped(), disk + "/", names, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (const char* file : {"Setting.ini", "Languages/English.lng", "ExcelTemplate/Template.xls",
                             "IniTemplate/Config.ini"}) {
        EXPECT_EQ(Read(disk + "/" + file), Read(Shipped() + file)) << file;
    }
}

}  // namespace
}  // namespace plindar
