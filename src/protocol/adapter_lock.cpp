// One run per adapter: an abstract Unix socket named after the adapter.
#include "protocol/adapter_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "records/program_folder_lock.h"

namespace plindar {

namespace {

constexpr char kSocketPrefix[] = "plindar-adapter/";
// Only the lock's holder listens; nobody is ever accepted.
constexpr int kBacklog = 1;

// The abstract address (a leading NUL, no file) of an adapter's lock.
socklen_t LockAddress(const std::string& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    const std::string text = std::string(kSocketPrefix) + name;
    // Interface names are at most 15 bytes: the whole text always fits.
    const size_t length = std::min(text.size(), sizeof(address->sun_path) - 1);
    std::memcpy(address->sun_path + 1, text.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Who listens on the lock: the kernel's credentials of the listening socket.
std::string DescribeHolder(const sockaddr_un& address, socklen_t length) {
    // Never waits: a holder whose queue is full is simply "another run".
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return "another run";
    }
    std::string holder = "another run";
    if (connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
            credentials.pid > 0) {
            holder = DescribeProcess(credentials.pid);
            if (credentials.uid != getuid()) {
                holder += " of user " + std::to_string(credentials.uid);
            }
        }
    }
    close(probe);
    return holder;
}

}  // namespace

CAdapterLock::~CAdapterLock() {
    Release();
}

void CAdapterLock::Release() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    name_.clear();
}

bool CAdapterLock::TryAcquire(const std::string& name) {
    if (fd_ >= 0 && name == name_) {
        return true;
    }
    Release();
    error_.clear();
    sockaddr_un address;
    const socklen_t length = LockAddress(name, &address);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("cannot make the adapter lock: ") + std::strerror(errno);
        return false;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int cause = errno;
        close(fd);
        error_ = cause == EADDRINUSE
                     ? "adapter '" + name + "' is in use by " + DescribeHolder(address, length) +
                           "; wait until its scan or run ends"
                     : "cannot lock adapter '" + name + "': " + std::strerror(cause);
        return false;
    }
    if (listen(fd, kBacklog) != 0) {
        error_ = "cannot lock adapter '" + name + "': " + std::strerror(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    name_ = name;
    return true;
}

}  // namespace plindar
