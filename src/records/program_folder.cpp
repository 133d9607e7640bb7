// The folder rule: staged, installed or named, and the user's data folder.
#include "records/program_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "records/install_paths.h"

namespace plindar {

namespace {

constexpr char kDataFolderName[] = "plindar/";
constexpr char kDefaultDataHome[] = ".local/share";
// A password entry rarely needs more; getpwuid_r says so when it does.
constexpr size_t kPasswordBufferSize = 16384;

// Appends '/' only when the last character is not already one, so "/a" and "/a/" both become
// "/a/"; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Reads the home folder of the real user ID with the reentrant lookup. A failed call, a missing
// entry or a null directory all give an empty string, including a buffer too small for the entry.
std::string PasswordHome() {
    std::vector<char> buffer(kPasswordBufferSize);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return "";
    }
    return found->pw_dir;
}

// The base directory rules say a relative $XDG_DATA_HOME is to be ignored.
std::string UserDataFolder(const folder_facts_stu& facts) {
    // Only an absolute $XDG_DATA_HOME counts. For example, "/data" gives "/data/plindar/", while
    // "data" falls back to $HOME, so "/home/u" gives "/home/u/.local/share/plindar/".
    if (!facts.xdg_data_home.empty() && facts.xdg_data_home.front() == '/') {
        return WithSlash(facts.xdg_data_home) + kDataFolderName;
    }
    return WithSlash(facts.user_home) + kDefaultDataHome + "/" + kDataFolderName;
}

// The installed resources, else the executable's own folder when it holds them
// (an unpacked copy that cannot be written); the installed path when neither
// does, so that defaults apply and the reason is plain in the paths.
std::string ShippedFolder(const folder_facts_stu& facts) {
    // WithSlash keeps the result ending in a slash whatever kResourceFolderFromBinFolder ends
    // with, since resource names are appended directly.
    std::string installed = WithSlash(facts.executable_folder + kResourceFolderFromBinFolder);
    if (HoldsShippedResources(installed)) {
        return installed;
    }
    if (HoldsShippedResources(facts.executable_folder)) {
        return facts.executable_folder;
    }
    return installed;
}

}  // namespace

// Names are appended without a separator, so `folder` must end with a slash. The non-throwing
// exists() is used, so a folder that cannot be examined counts as not holding the resource.
bool HoldsShippedResources(const std::string& folder) {
    for (const char* name : kShippedResources) {
        std::error_code ignored;
        if (!std::filesystem::exists(folder + name, ignored)) {
            return false;
        }
    }
    return true;
}

// The order of the checks decides the layout. PLINDAR_HOME wins even over a writable executable
// folder that holds the resources, and a staged layout needs both writability and every shipped
// resource.
program_folders_stu ResolveProgramFolders(const folder_facts_stu& facts) {
    program_folders_stu folders;
    if (!facts.home_override.empty()) {
        folders.layout = FolderLayout::kHome;
        folders.program = WithSlash(facts.home_override);
        folders.resources = folders.program;
        // Under the home layout, resources are read from the override folder, but `shipped` is
        // still resolved so the shipped copies can be located.
        folders.shipped = ShippedFolder(facts);
        return folders;
    }
    if (facts.executable_folder_writable && HoldsShippedResources(facts.executable_folder)) {
        folders.layout = FolderLayout::kStaged;
        folders.program = facts.executable_folder;
        folders.resources = facts.executable_folder;
        folders.shipped = facts.executable_folder;
        return folders;
    }
    // In the installed layout, resources and shipped are the same folder, and the program writes
    // only into the user's data folder.
    folders.layout = FolderLayout::kInstalled;
    folders.program = UserDataFolder(facts);
    folders.shipped = ShippedFolder(facts);
    folders.resources = folders.shipped;
    return folders;
}

folder_facts_stu CurrentFolderFacts() {
    folder_facts_stu facts;
    facts.executable_folder = GetExecutableFolder();
    // access() checks with the real user and group IDs, and the result is taken once at startup.
    facts.executable_folder_writable = access(facts.executable_folder.c_str(), W_OK) == 0;
    facts.home_override = EnvironmentText("PLINDAR_HOME");
    facts.xdg_data_home = EnvironmentText("XDG_DATA_HOME");
    facts.user_home = EnvironmentText("HOME");
    // An empty $HOME is treated as unset, so the password database supplies the home.
    if (facts.user_home.empty()) {
        facts.user_home = PasswordHome();
    }
    return facts;
}

// readlink does not add a terminator, so the returned length builds the string, and one byte is
// left unused. For "/opt/x/bin/plindar" the result is "/opt/x/bin/"; a failed readlink gives "./",
// relative to the working directory.
std::string GetExecutableFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return "./";
    }
    std::string full(path, static_cast<size_t>(length));
    size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string("./") : full.substr(0, slash + 1);
}

const program_folders_stu& GetProgramFolders() {
    // A function-local static is initialized once, thread-safely, so changes to the environment or
    // the folders after the first call are not seen.
    static const program_folders_stu folders = ResolveProgramFolders(CurrentFolderFacts());
    return folders;
}

const std::string& GetProgramFolder() {
    return GetProgramFolders().program;
}

const std::string& GetResourceFolder() {
    return GetProgramFolders().resources;
}

// For example, with name "Setting.ini", a copy in the program folder shadows the shipped one;
// without one, the resource folder is returned.
std::string UserCopyFolder(const program_folders_stu& folders, const std::string& name) {
    std::error_code ignored;
    if (std::filesystem::exists(folders.program + name, ignored)) {
        return folders.program;
    }
    return folders.resources;
}

std::string CheckProgramFolder(const std::string& folder) {
    const std::string named = "program folder '" + folder + "' ";
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes.
    if (stat(folder.c_str(), &info) != 0) {
        return named + "cannot be used: " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return named + "is not a folder";
    }
    // The store, the logs and the generated files are all created in it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return named + "cannot be written: " + std::strerror(errno);
    }
    return {};
}

}  // namespace plindar
