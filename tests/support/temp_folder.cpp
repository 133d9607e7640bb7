// Temporary test folders.
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plindar::test {

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/plindar-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
        // "/tmp/" marks the failure, and the destructor checks for it so it never removes /tmp
        // itself.
        path_ = "/tmp/";
        return;
    }
    path_ = std::string(made) + "/";
}

TempFolder::~TempFolder() {
    if (path_ != "/tmp/") {
        std::error_code ignored;
        // The error_code overload reports failure without throwing from a destructor.
        std::filesystem::remove_all(path_, ignored);
    }
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // Any kind of entry counts, a folder included.
    return stat(path.c_str(), &info) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty()) {
        // A failure to create folders is ignored here; it shows up as the write failing below.
        std::filesystem::create_directories(parent, error);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

}  // namespace plindar::test
