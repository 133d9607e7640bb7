// An advisory lock held for a read-modify-write of a file that several copies of
// the program may change at once.
#pragma once

#include <string>

namespace plindar {

// Takes an exclusive flock on `<path>.lock` (created when missing) and holds it
// until destroyed. The lock lives on a file of its own because the guarded file is
// replaced by a rename, which would leave a lock on it with the old inode.
class CFileLock {
public:
    explicit CFileLock(const std::string& path);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // False when the lock could not be taken; Error() then says why.
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace plindar
