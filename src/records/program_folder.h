// The program folder: where the shipped resources are read and everything is written.
#pragma once

#include <array>
#include <string>

namespace plindar {

// What a program folder holds when it ships; a folder holding all of them is one
// the resources can be read from.
inline constexpr std::array<const char*, 5> kShippedResources = {
    "Setting.ini", "Languages", "IniTemplate", "ExcelTemplate", "Skin"};

enum class FolderLayout {
    kHome,       // --home or PLINDAR_HOME: one folder for everything
    kStaged,     // a staged or unpacked folder: everything beside the executable
    kInstalled,  // resources shared read-only, the user's files in the data folder
};

// Both folders end with a slash, so that a file name can follow directly.
struct program_folders_stu {
    FolderLayout layout = FolderLayout::kStaged;
    std::string program;    // everything the program writes
    std::string resources;  // the resources it reads
    std::string shipped;    // where the resources came with the program
};

// What the rule looks at, gathered from the running process by CurrentFolderFacts
// and passed in so that every layout can be tried without installing anything.
struct folder_facts_stu {
    std::string executable_folder;  // ends with a slash
    bool executable_folder_writable = false;
    std::string home_override;  // PLINDAR_HOME, empty when unset
    std::string xdg_data_home;  // $XDG_DATA_HOME, empty when unset
    std::string user_home;      // $HOME, else the password database's
};

// Under PLINDAR_HOME everything is in that folder. Else an executable folder that
// holds the resources and can be written is the program folder. Else the program
// is installed: it reads the resources from the shared folder beside its bin
// folder (or its own folder when that holds them) and writes into the user's
// data folder, $XDG_DATA_HOME/plindar/ or ~/.local/share/plindar/.
program_folders_stu ResolveProgramFolders(const folder_facts_stu& facts);

folder_facts_stu CurrentFolderFacts();

// ResolveProgramFolders(CurrentFolderFacts()), computed once, on first use.
const program_folders_stu& GetProgramFolders();

// Where every file is written: GetProgramFolders().program.
const std::string& GetProgramFolder();

// Where the shipped resources are read: GetProgramFolders().resources.
const std::string& GetResourceFolder();

// The folder of the running executable with a trailing slash, whatever PLINDAR_HOME
// says.
std::string GetExecutableFolder();

// Why `folder` cannot serve as the program folder (it is missing, not a folder, or
// this user cannot create files in it), naming it and the cause; empty when it can.
// Looks only: nothing is created or changed.
std::string CheckProgramFolder(const std::string& folder);

// True when `folder` holds every name of kShippedResources.
bool HoldsShippedResources(const std::string& folder);

// The folder that holds the user's own copy of `name` in the program folder, else
// the resource folder: a user changes a shipped file by copying it in.
std::string UserCopyFolder(const program_folders_stu& folders, const std::string& name);

}  // namespace plindar
