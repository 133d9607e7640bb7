// One run at a time per program folder: an flock on a file in the folder, which
// names its holder.
#include "records/program_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "records/text_trim.h"

namespace plindar {

namespace {

constexpr mode_t kLockFileMode = 0644;
// "<pid> <program>\n": more than any PID and program name need.
constexpr size_t kHolderTextSize = 256;

// What the holder wrote into the lock file: its PID and program.
std::string ReadHolder(int fd) {
    char text[kHolderTextSize] = {};
    ssize_t got = pread(fd, text, sizeof(text) - 1, 0);
    if (got <= 0) {
        // Taken a moment ago and not yet signed, or by a copy that does not sign.
        return "another run";
    }
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0) {
        return "another run";
    }
    std::string description = DescribeProcess(pid);
    // The program the holder named itself, when the kernel's name is not to be had.
    if (description.rfind("PID ", 0) == 0) {
        std::string program(TrimBlanks(std::string(end)));
        if (const size_t newline = program.find('\n'); newline != std::string::npos) {
            program.resize(newline);
        }
        if (!program.empty()) {
            description = program + " (" + description + ")";
        }
    }
    return description;
}

}  // namespace

std::string DescribeProcess(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) {
        return name + " (PID " + std::to_string(pid) + ")";
    }
    return "PID " + std::to_string(pid);
}

CProgramFolderLock::~CProgramFolderLock() {
    if (fd_ >= 0) {
        // The signature goes first, so a later reader never names a dead holder.
        if (ftruncate(fd_, 0) != 0) {
            // Nothing to do: the lock itself goes with the descriptor.
        }
        close(fd_);
    }
}

bool CProgramFolderLock::TryAcquire(const std::string& folder, const std::string& program) {
    if (fd_ >= 0) {
        close(fd_);  // a lock held already goes: one object holds one folder
        fd_ = -1;
    }
    const std::string path = folder + kProgramFolderLockName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (fd < 0) {
        error_ = "cannot create the lock file " + path + ": " + std::strerror(errno);
        return false;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int cause = errno;
        error_ = cause == EWOULDBLOCK
                     ? "the program folder " + folder + " is in use by " + ReadHolder(fd) +
                           "; wait until it ends, or use another --home"
                     : "cannot lock " + path + ": " + std::strerror(cause);
        close(fd);
        return false;
    }
    const std::string holder = std::to_string(getpid()) + " " + program + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
        // The lock holds without the signature; a second run then names no holder.
    }
    fd_ = fd;
    return true;
}

}  // namespace plindar
