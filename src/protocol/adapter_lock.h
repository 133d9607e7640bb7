// CAdapterLock: one scan or apply run at a time per network adapter, across
// program folders and users. Two runs on one segment both believed they had
// delivered while the devices completed only one of the two files.
//
// The lock is an abstract Unix socket named after the adapter, bound and listened
// on by the holder: binding is atomic, needs no file that every user can write,
// lives in the network namespace the adapter itself lives in, and the kernel
// drops it the moment the holder ends however it ends. A second run learns the
// holder's PID from the kernel (SO_PEERCRED) by connecting to it.
#pragma once

#include <string>

namespace plindar {

class CAdapterLock {
public:
    CAdapterLock() = default;
    ~CAdapterLock();
    CAdapterLock(const CAdapterLock&) = delete;
    CAdapterLock& operator=(const CAdapterLock&) = delete;

    // Takes the lock of adapter `name` (an interface name), never waiting; false
    // with the message for the operator in Error() when another process holds it
    // or the socket cannot be made. Taking another adapter's lock lets go of the
    // one held before; taking the same one again changes nothing.
    bool TryAcquire(const std::string& name);
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::string& HeldName() const { return name_; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace plindar
