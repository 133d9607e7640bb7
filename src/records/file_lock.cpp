// Advisory file lock over a companion lock file.
#include "records/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plindar {

namespace {

constexpr char kLockSuffix[] = ".lock";
constexpr mode_t kLockFileMode = 0644;

}  // namespace

CFileLock::CFileLock(const std::string& path) {
    const std::string lock_path = path + kLockSuffix;
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (fd < 0) {
        error_ = "Cannot create " + lock_path + ": " + std::strerror(errno);
        return;
    }
    // flock blocks in the kernel until the other writer lets go; a signal is the
    // only thing that cuts the wait short, and then it is simply taken again.
    int locked;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error_ = "Cannot lock " + lock_path + ": " + std::strerror(errno);
        close(fd);
        return;
    }
    fd_ = fd;
}

CFileLock::~CFileLock() {
    if (fd_ >= 0) {
        close(fd_);  // closing releases the lock
    }
}

}  // namespace plindar
