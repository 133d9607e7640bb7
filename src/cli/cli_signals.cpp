// Termination signals through a signalfd.
#include "cli/cli_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace plindar {

namespace {

constexpr int kSignalExitBase = 128;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

CCliSignals::~CCliSignals() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool CCliSignals::Block() {
    sigset_t set = StopSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return false;
    }
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    return fd_ >= 0;
}

int CCliSignals::Received() {
    if (fd_ < 0) {
        return received_;
    }
    signalfd_siginfo info;
    while (read(fd_, &info, sizeof(info)) == sizeof(info)) {
        if (received_ == 0) {
            received_ = static_cast<int>(info.ssi_signo);
        }
    }
    return received_;
}

int CCliSignals::WaitFor(std::chrono::milliseconds limit) {
    if (received_ != 0 || fd_ < 0) {
        return received_;
    }
    pollfd waiting{fd_, POLLIN, 0};
    poll(&waiting, 1, static_cast<int>(limit.count()));
    return Received();
}

int CCliSignals::WaitUntil(const CClock& clock, CClock::time_point deadline) {
    if (received_ != 0) {
        return received_;
    }
    if (fd_ < 0) {
        clock.SleepUntil(deadline);
        return received_;
    }
    clock.WaitReadable(fd_, deadline);
    return Received();
}

int ExitStatusForSignal(int signal) {
    return kSignalExitBase + signal;
}

}  // namespace plindar
