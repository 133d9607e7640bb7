// The folder rule: which folder a run writes into and which it reads the resources from.
#include "records/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>

#include "records/install_paths.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

// Creates every name in kShippedResources under the folder, which must end in a slash because
// names are appended directly: a name with a dot becomes a file holding a "[Color]" section line,
// and a name without one becomes a directory.
void MakeResources(const std::string& folder) {
    for (const char* name : kShippedResources) {
        std::filesystem::create_directories(folder);
        if (std::string(name).find('.') != std::string::npos) {
            std::ofstream(folder + name) << "[Color]\n";
        } else {
            std::filesystem::create_directories(folder + name);
        }
    }
}

// "bin/../share/plindar/" as "share/plindar/", the slash kept.
std::string Normal(const std::string& folder) {
    // lexically_normal works on the text alone, so the folder need not exist yet, and "." and ".."
    // parts are folded away without following links.
    return std::filesystem::path(folder).lexically_normal().string();
}

// A prefix as an install makes it: bin/ for the programs, the shared resources
// where the bin folder's relative path leads, and a user's home.
class FolderRule : public ::testing::Test {
protected:
    // Each test starts with the bin and home folders present, so whatever resolves folders finds a
    // real executable folder and a real home.
    void SetUp() override {
        std::filesystem::create_directories(Bin());
        std::filesystem::create_directories(Home());
    }
    std::string Bin() const { return root_.Path() + "prefix/bin/"; }
    // Whatever relative path kResourceFolderFromBinFolder holds is folded against Bin() here, so
    // expected values match a resolved folder even if that folder still carries "..".
    std::string Shared() const { return Normal(Bin() + kResourceFolderFromBinFolder + "/"); }
    std::string Home() const { return root_.Path() + "home/"; }

    // One temporary folder per test; its Path() ends in a slash, since every folder above is built
    // by appending to it.
    test::TempFolder root_;
};

TEST_F(FolderRule, EachLayoutWritesAndReadsWhereItShould) {
    // The order of these names is the order of places[] below, so each case's Where indexes
    // straight into it.
    enum Where { kBin, kShared, kHomeFolder, kXdgData, kUserData };
    const struct {
        const char* name;
        bool resources_in_bin;
        bool resources_shared;
        bool bin_writable;
        bool home_override;
        // Only the marker "XDG" is turned into an absolute folder under the root; any other text,
        // such as "relative/data", is passed through unchanged.
        const char* xdg_data_home;  // "" unset, "XDG" a folder under the root
        FolderLayout layout;
        Where program;
        Where resources;
    } cases[] = {
        {"staged and writable", true, false, true, false, "", FolderLayout::kStaged, kBin, kBin},
        // An unwritable unpacked copy still reads its own resources.
        {"staged, not writable", true, false, false, false, "", FolderLayout::kInstalled, kUserData,
         kBin},
        {"installed", false, true, false, false, "", FolderLayout::kInstalled, kUserData, kShared},
        {"installed with XDG_DATA_HOME", false, true, false, false, "XDG", FolderLayout::kInstalled,
         kXdgData, kShared},
        {"installed, relative XDG_DATA_HOME ignored", false, true, false, false, "relative/data",
         FolderLayout::kInstalled, kUserData, kShared},
        // Root can write into /usr/bin; that alone does not make it a program folder.
        {"installed, run by root", false, true, true, false, "", FolderLayout::kInstalled,
         kUserData, kShared},
        {"installed, preferred over a bin folder holding resources too", true, true, false, false,
         "", FolderLayout::kInstalled, kUserData, kShared},
        {"PLINDAR_HOME over a staged folder", true, false, true, true, "", FolderLayout::kHome,
         kHomeFolder, kHomeFolder},
        {"PLINDAR_HOME over an installed program", false, true, false, true, "XDG",
         FolderLayout::kHome, kHomeFolder, kHomeFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, so resources made for one case cannot satisfy the next.
        test::TempFolder root;
        const std::string bin = root.Path() + "prefix/bin/";
        const std::string shared = Normal(bin + kResourceFolderFromBinFolder + "/");
        std::filesystem::create_directories(bin);
        if (c.resources_in_bin) {
            MakeResources(bin);
        }
        if (c.resources_shared) {
            MakeResources(shared);
        }
        // The facts are set by hand rather than read from the environment, so each layout is
        // chosen only by the case's flags.
        folder_facts_stu facts;
        facts.executable_folder = bin;
        facts.executable_folder_writable = c.bin_writable;
        facts.user_home = root.Path() + "home";
        if (c.home_override) {
            facts.home_override = root.Path() + "named";  // no slash: one is added
        }
        if (std::string(c.xdg_data_home) == "XDG") {
            facts.xdg_data_home = root.Path() + "xdg";
        } else {
            facts.xdg_data_home = c.xdg_data_home;
        }
        // For "installed with XDG_DATA_HOME", program is kXdgData, index 3, so the expected write
        // folder is root/xdg/plindar/.
        const std::string places[] = {bin, shared, root.Path() + "named/",
                                      root.Path() + "xdg/plindar/",
                                      root.Path() + "home/.local/share/plindar/"};

        const program_folders_stu folders = ResolveProgramFolders(facts);
        EXPECT_EQ(folders.layout, c.layout);
        EXPECT_EQ(folders.program, places[c.program]);
        // The resolved resource folder is normalised before comparing, since it may still contain
        // the relative step from the bin folder.
        EXPECT_EQ(Normal(folders.resources), places[c.resources]);
        // Seeding a named folder copies what shipped, wherever that is.
        EXPECT_TRUE(HoldsShippedResources(folders.shipped)) << folders.shipped;
    }
}

// Nothing shipped exists anywhere, yet the layout is still installed and the resource folder still
// names the shared place.
TEST_F(FolderRule, InstalledWithoutAnyResourcesStillWritesIntoTheUserDataFolder) {
    folder_facts_stu facts;
    facts.executable_folder = Bin();
    facts.user_home = Home();
    const program_folders_stu folders = ResolveProgramFolders(facts);
    EXPECT_EQ(folders.layout, FolderLayout::kInstalled);
    EXPECT_EQ(folders.program, Home() + ".local/share/plindar/");
    EXPECT_EQ(Normal(folders.resources), Shared());
}

// A folder that does not exist holds nothing; after MakeResources it holds all, and removing the
// Skin folder alone makes it fail again.
TEST_F(FolderRule, HoldsShippedResourcesNeedsEveryOne) {
    const std::string folder = root_.Path() + "partial/";
    EXPECT_FALSE(HoldsShippedResources(folder));
    MakeResources(folder);
    EXPECT_TRUE(HoldsShippedResources(folder));
    std::filesystem::remove_all(folder + "Skin");
    EXPECT_FALSE(HoldsShippedResources(folder));
}

TEST_F(FolderRule, TheUsersCopyOfAFileIsReadWhenPresentElseTheShippedOne) {
    program_folders_stu folders;
    folders.layout = FolderLayout::kInstalled;
    folders.program = Home() + "data/";
    folders.resources = Shared();
    MakeResources(folders.resources);
    std::filesystem::create_directories(folders.program);
    // Setting.ini exists only among the shipped resources so far, so that copy is read; once the
    // user's copy is written the program folder wins.
    EXPECT_EQ(UserCopyFolder(folders, "Setting.ini"), folders.resources);
    std::ofstream(folders.program + "Setting.ini") << "[Color]\nChildBkColor=1,2,3\n";
    EXPECT_EQ(UserCopyFolder(folders, "Setting.ini"), folders.program);
}

// The test changes the process environment; only HOME is put back afterwards, and only if it had a
// value.
TEST(FolderFacts, ComeFromTheEnvironment) {
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    setenv("PLINDAR_HOME", "/srv/plindar", 1);
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    setenv("HOME", "/home/operator", 1);
    folder_facts_stu facts = CurrentFolderFacts();
    EXPECT_EQ(facts.home_override, "/srv/plindar");
    EXPECT_EQ(facts.xdg_data_home, "/srv/data");
    EXPECT_EQ(facts.user_home, "/home/operator");
    // The executable folder does not come from the environment, so it is checked against
    // GetExecutableFolder itself.
    EXPECT_EQ(facts.executable_folder, GetExecutableFolder());

    unsetenv("PLINDAR_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    facts = CurrentFolderFacts();
    EXPECT_EQ(facts.home_override, "");
    EXPECT_EQ(facts.xdg_data_home, "");
    // Without $HOME the password database names the home folder.
    EXPECT_FALSE(facts.user_home.empty());
    if (!saved_home.empty()) {
        setenv("HOME", saved_home.c_str(), 1);
    }
}

}  // namespace
}  // namespace plindar
