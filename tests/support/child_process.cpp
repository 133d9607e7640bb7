// Child processes for end-to-end tests.
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

// The parent's environment, passed on unchanged to each spawned program.
extern char** environ;

namespace plindar::test {

namespace {

// The pointers point into `argv`'s strings, so they stay valid only while `argv` lives.
// posix_spawn needs the null at the end.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

int ExitCodeOf(int status) {
    // Death by a signal, or any other end that is not a normal exit, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads what is available from fd into text; false at end of file or error.
bool ReadSome(int fd, std::string* text, int timeout_ms) {
    pollfd wait{fd, POLLIN, 0};
    // A poll timeout or poll error reads nothing, but the pipe counts as still open.
    if (poll(&wait, 1, timeout_ms) <= 0) {
        return true;
    }
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof(buffer));
    // A read of 0 means end of file: every writer, meaning the child and anything it left the pipe
    // to, has closed it.
    if (got <= 0) {
        return false;
    }
    text->append(buffer, static_cast<size_t>(got));
    return true;
}

}  // namespace

std::string StagedProgram(const std::string& name) {
    // Without PLINDAR_STAGE_DIR, programs are looked up in the current directory.
    const char* stage = std::getenv("PLINDAR_STAGE_DIR");
    std::string folder = stage ? stage : ".";
    return folder + "/" + name;
}

std::vector<std::string> CliCommand(const std::string& home, std::vector<std::string> args) {
    std::vector<std::string> argv = {StagedProgram("plindar-cli"), "--home", home};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

process_result RunProgram(const std::vector<std::string>& argv) {
    process_result result;
    int out[2], err[2];
    // O_CLOEXEC keeps these pipe ends out of the child. dup2 gives the child its own stdout and
    // stderr copies without that flag.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> args = ArgvPointers(argv);
    pid_t pid = -1;
    // args[0] is used as a path, without a PATH search, so argv[0] must name the program's file.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    bool out_open = true, err_open = true;
    // Reading both pipes in turn with short polls keeps the child from blocking on a full pipe
    // while the other one is drained.
    while (out_open || err_open) {
        if (out_open)
            out_open = ReadSome(out[0], &result.out, 10);
        if (err_open)
            err_open = ReadSome(err[0], &result.err, 10);
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // The child is reaped only after both pipes have reached end of file.
    waitpid(pid, &status, 0);
    result.exit_code = ExitCodeOf(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     ErrorOutput error_output) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // With kWithOutput, stderr shares the stdout pipe, so WaitForLine also sees error messages.
    if (error_output == ErrorOutput::kWithOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    }
    std::vector<char*> args = ArgvPointers(argv);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
        // On a failed start pid_ is -1, and every other member function then returns at once.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // Only the read end stays open; reads see end of file once the program and everything holding
    // the pipe have closed it.
    out_fd_ = out[0];
}

BackgroundProcess::~BackgroundProcess() {
    // Ends the program with SIGTERM, reads its remaining output and reaps it before the pipe is
    // closed.
    Stop();
    if (out_fd_ >= 0) {
        close(out_fd_);
    }
}

bool BackgroundProcess::WaitForLine(const std::string& text, int limit_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    // seen_ keeps everything read over all calls, so text printed earlier still counts. The text
    // may match anywhere, not only as a whole line.
    while (seen_.find(text) == std::string::npos) {
        if (pid_ < 0 || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!ReadSome(out_fd_, &seen_, 100)) {
            // After end of file, one last check covers text that came in the final read.
            return seen_.find(text) != std::string::npos;
        }
    }
    return true;
}

void BackgroundProcess::Kill() {
    if (pid_ < 0) {
        return;
    }
    // SIGKILL cannot be caught, so the waitpid below does not hang.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

int BackgroundProcess::Wait(std::string* rest_of_output, int limit_seconds) {
    if (pid_ < 0) {
        return -1;
    }
    std::string rest;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    // The pipe closes when the program ends (its children do not inherit it).
    while (ReadSome(out_fd_, &rest, 100)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Stop sends SIGTERM and reads on, but its own output is not returned here; only what
            // was read before the deadline is.
            Stop();
            if (rest_of_output) {
                *rest_of_output = rest;
            }
            return -1;
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (rest_of_output) {
        *rest_of_output = rest;
    }
    return ExitCodeOf(status);
}

int BackgroundProcess::Stop(std::string* rest_of_output, int signal) {
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, signal);
    std::string rest;
    // A program that ignores the request for half a minute is hung: end it hard so
    // the test reports instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Draining until end of file also keeps the program from blocking on a full pipe while it
    // shuts down.
    while (ReadSome(out_fd_, &rest, 100)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // After a forced kill the loop stops reading and reaps at once.
            kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (rest_of_output) {
        *rest_of_output = rest;
    }
    return ExitCodeOf(status);
}

}  // namespace plindar::test
