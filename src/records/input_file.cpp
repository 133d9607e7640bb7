// Input file checks by stat and a non-blocking open.
#include "records/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/translate_text.h"

namespace plindar {

namespace {

input_file_check Problem(InputFileProblem problem, const std::string& path,
                         const std::string& reason) {
    // Builds a message such as "'a.ini' was not found"; the size stays 0 on every problem.
    return {problem, "'" + path + "' " + reason, 0};
}

}  // namespace

input_file_check CheckInputFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // ENOTDIR means a part of the path is not a folder, so it is reported as missing rather
        // than unreadable.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Problem(INPUT_FILE_MISSING, path, TranslateText("was not found"));
        }
        return Problem(INPUT_FILE_UNREADABLE, path,
                       TranslateText("cannot be read:") + " " + std::strerror(errno));
    }
    // stat follows symbolic links, so a link to a folder counts as a directory here.
    if (S_ISDIR(info.st_mode)) {
        return Problem(INPUT_FILE_DIRECTORY, path, TranslateText("is a directory"));
    }
    if (!S_ISREG(info.st_mode)) {
        return Problem(INPUT_FILE_NOT_REGULAR, path, TranslateText("is not a regular file"));
    }
    // O_NONBLOCK keeps a FIFO that replaced the file after stat from blocking the open. O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return Problem(INPUT_FILE_UNREADABLE, path,
                       TranslateText("cannot be read:") + " " + std::strerror(errno));
    }
    struct stat opened {};
    // The opened descriptor is checked again, and the reported size is taken from it rather than
    // from the earlier stat.
    bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    close(fd);
    if (!regular) {
        return Problem(INPUT_FILE_NOT_REGULAR, path, TranslateText("is not a regular file"));
    }
    return {INPUT_FILE_OK, {}, static_cast<uint64_t>(opened.st_size)};
}

bool IsSameFile(const std::string& a, const std::string& b) {
    // Both paths are looked up with stat, which follows links, so a symbolic link and its target
    // count as the same file.
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace plindar
