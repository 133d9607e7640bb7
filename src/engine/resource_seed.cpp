// Whole-file copies of the shipped resources, and repair of broken ones.
#include "engine/resource_seed.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "records/receipt.h"

namespace plindar {

namespace {

namespace fs = std::filesystem;

// Bytes read per fread call, held in a stack buffer.
constexpr size_t kReadBufferSize = 64 * 1024;

// The whole file, or false with the cause.
bool ReadWhole(const std::string& path, std::string* contents, std::string* cause) {
    // Appends to `contents`, so the caller passes an empty string to get just this file.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *cause = std::strerror(errno);
        return false;
    }
    char buffer[kReadBufferSize];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        contents->append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it. EIO stands in when no error number was
    // set.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        *cause = std::strerror(error != 0 ? error : EIO);
        return false;
    }
    return true;
}

// Why the copy at `path` cannot serve: "" when it is there, readable and not empty.
std::string CopyProblem(const std::string& path) {
    // symlink_status makes a dangling link count as present, so it is then reported unreadable
    // rather than missing. A failed status query counts as missing.
    std::error_code status_error;
    if (!fs::exists(fs::symlink_status(path, status_error))) {
        return "missing";
    }
    // One byte tells both: a file that opens and gives it is readable and not empty.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::string("unreadable (") + std::strerror(errno) + ")";
    }
    char byte;
    const size_t got = std::fread(&byte, 1, 1, file);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        return std::string("unreadable (") + std::strerror(error != 0 ? error : EIO) + ")";
    }
    // Zero bytes read without a read error means an empty file.
    return got == 0 ? "empty" : "";
}

void SeedFile(const std::string& from, const std::string& to, const std::string& relative,
              std::vector<std::string>* problems) {
    // A copy that is present, readable and not empty is kept as it is, even when it differs from
    // the shipped file.
    const std::string problem = CopyProblem(to);
    if (problem.empty()) {
        return;
    }
    // The operator data resource is replaced only when missing. If it is empty or unreadable, the
    // operator is told instead, so their templates are never overwritten.
    if (problem != "missing" && relative == kOperatorDataResource) {
        // Shipped empty (no templates yet): an empty copy is just that.
        std::error_code size_error;
        // On failure, file_size returns a nonzero value and sets size_error, so only a shipped
        // file that is truly empty matches.
        if (problem == "empty" && fs::file_size(from, size_error) == 0 && !size_error) {
            return;
        }
        problems->push_back(to + " is " + problem +
                            "; it holds the operator's templates, so it is not replaced: restore "
                            "it from a backup or delete it to start with the shipped one");
        return;
    }
    // The source is read whole before anything is written, so a failed read leaves the target
    // untouched.
    std::string contents;
    std::string cause;
    if (!ReadWhole(from, &contents, &cause)) {
        problems->push_back("cannot read the shipped " + from + ": " + cause);
        return;
    }
    std::string error;
    if (!WriteFileWhole(to, contents, &error)) {
        problems->push_back(error);
    }
}

}  // namespace

// `shipped` and `folder` are joined directly to each name, so both must end with a separator. A
// name that is not a shipped directory, including a missing one, is treated as a single file.
void SeedResources(const std::string& shipped, const std::string& folder,
                   const std::vector<std::string>& names, std::vector<std::string>* problems) {
    for (const std::string& name : names) {
        const fs::path source = shipped + name;
        std::error_code error;
        if (!fs::is_directory(source, error)) {
            SeedFile(source.string(), folder + name, name, problems);
            continue;
        }
        for (fs::recursive_directory_iterator it(source, error), end; !error && it != end;
             it.increment(error)) {
            // A failed type query sets the shared `error`, and the loop test then ends the whole
            // walk. Files already seeded stay seeded, and the error is reported once below.
            if (!it->is_regular_file(error)) {
                continue;
            }
            // The path under `name` is kept, so the target folder mirrors the shipped tree and the
            // operator-data check sees the same relative name.
            const std::string relative =
                (fs::path(name) / fs::relative(it->path(), source)).string();
            SeedFile(it->path().string(), folder + relative, relative, problems);
        }
        if (error) {
            problems->push_back("cannot read the shipped " + source.string() + ": " +
                                error.message());
        }
    }
}

}  // namespace plindar
