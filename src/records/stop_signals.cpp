// Stop signals through a signalfd.
#include "records/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace plindar {

namespace {

// A shell reports a program a signal ended as this plus the signal's number.
constexpr int kSignalExitBase = 128;

}  // namespace

// Builds the set fresh on each call: it is emptied first because a sigset_t's contents are
// unspecified until sigemptyset.
sigset_t TerminationSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void UnblockTerminationSignals() {
    sigset_t set = TerminationSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

CStopSignals::CStopSignals(std::initializer_list<int> numbers) {
    sigemptyset(&set_);
    for (int number : numbers) {
        sigaddset(&set_, number);
    }
}

CStopSignals::~CStopSignals() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// The mask is set before the descriptor opens, so these signals queue for the descriptor rather
// than run their default action.
bool CStopSignals::Block() {
    if (pthread_sigmask(SIG_BLOCK, &set_, nullptr) != 0) {
        return false;
    }
    fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    return fd_ >= 0;
}

int CStopSignals::Received() {
    if (fd_ < 0) {
        return received_;
    }
    signalfd_siginfo info;
    // The descriptor is non-blocking, so the loop drains every pending signal and then stops. Only
    // the first number is kept: SIGINT then SIGTERM leaves 2.
    while (read(fd_, &info, sizeof(info)) == sizeof(info)) {
        if (received_ == 0) {
            received_ = static_cast<int>(info.ssi_signo);
        }
    }
    return received_;
}

int CStopSignals::Wait() {
    // With no descriptor the loop never runs and 0 comes back at once.
    while (fd_ >= 0 && Received() == 0) {
        pollfd waiting{fd_, POLLIN, 0};
        poll(&waiting, 1, -1);
    }
    return received_;
}

// For example, SIGTERM (15) gives 143.
int ExitStatusForSignal(int signal) {
    return kSignalExitBase + signal;
}

}  // namespace plindar
