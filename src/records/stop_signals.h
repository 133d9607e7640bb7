// Stop signals read from a descriptor: blocked in the calling thread and every thread
// it starts later, so a stop request is taken where the program looks for it and
// never interrupts a write half done.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace plindar {

// SIGTERM, SIGINT and SIGHUP: what ends the window through its normal shutdown.
sigset_t TerminationSignalSet();

// For a program started from the window, in the child before it runs (for example
// QProcess::setChildProcessModifier): a blocked mask survives exec, so without this
// the child could not be stopped with the signals the window blocks.
// Async-signal-safe.
void UnblockTerminationSignals();

class CStopSignals {
public:
    explicit CStopSignals(const sigset_t& set) : set_(set) {}
    CStopSignals(std::initializer_list<int> numbers);
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // Blocks the signals in the calling thread and opens the descriptor they arrive
    // on. Call before any thread starts. False when either fails.
    bool Block();
    // Readable when a signal is pending; -1 before Block or when it failed.
    int Fd() const { return fd_; }
    // The first signal received so far, or 0; reads what is pending, never waits.
    int Received();
    // Waits until a signal arrives; returns it (0 only when there is no descriptor).
    int Wait();

private:
    sigset_t set_;
    int fd_ = -1;
    int received_ = 0;
};

// The exit status of a program a signal ended: 128 plus its number, as a shell has it.
int ExitStatusForSignal(int signal);

}  // namespace plindar
