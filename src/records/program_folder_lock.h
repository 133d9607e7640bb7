// CProgramFolderLock: one run at a time per program folder. Two runs on one
// folder would write each other's generated files, run logs and store, so the
// second is refused at once with the holder's PID and program.
#pragma once

#include <string>

namespace plindar {

// The lock file, in the program folder.
constexpr char kProgramFolderLockName[] = "Plindar.lock";

class CProgramFolderLock {
public:
    CProgramFolderLock() = default;
    ~CProgramFolderLock();
    CProgramFolderLock(const CProgramFolderLock&) = delete;
    CProgramFolderLock& operator=(const CProgramFolderLock&) = delete;

    // Takes the lock of `folder` (ending with a slash) for `program`, never
    // waiting: false when another process holds it or the lock file cannot be
    // made, with the message for the operator in Error(). The kernel drops the
    // lock when the holder ends however it ends, so a crash never blocks a folder.
    bool TryAcquire(const std::string& folder, const std::string& program);
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// "plindar-cli (PID 1234)" for a running process, from the kernel's own record
// of its name; "PID 1234" when that cannot be read.
std::string DescribeProcess(long pid);

}  // namespace plindar
