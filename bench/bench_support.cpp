// Benchmark helpers.
#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

// Declared here so that posix_spawn in StartAndWait can hand the child this process's own
// environment unchanged.
extern char** environ;

namespace plindar::bench {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB; for example, 81920 becomes 80.0.
// The figure covers the whole life of the process, unlike PeakRssSinceResetMiB.
double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A timeval holds whole seconds plus microseconds; for example, 2 s and 500000 us gives 2.5.
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

cpu_split ProcessCpuSplit() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

namespace {

// The name and the user and system times of a /proc/.../stat file; false when it
// cannot be read.
bool ReadStatTimes(const std::string& path, std::string* name, cpu_split* times) {
    std::ifstream stat(path);
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    // The command name may hold blanks and parentheses; the fields after it do not.
    const size_t open = line.find('(');
    // Searching from the end means a name such as "a) b" keeps its own parenthesis, and the fields
    // after it are not shifted.
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    *name = line.substr(open + 1, close - open - 1);
    // The text after the closing parenthesis begins with a blank and then the state, which is
    // field 3, so the stream reads fields from 3 onward.
    std::istringstream fields(line.substr(close + 1));
    // After the name come fields 3 (state) to 13; utime and stime are 14 and 15.
    constexpr int kFieldsBeforeUtime = 11;
    std::string skip;
    for (int i = 0; i < kFieldsBeforeUtime; ++i) {
        fields >> skip;
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) {
        return false;
    }
    // The stat file counts times in clock ticks. At 100 ticks per second, 250 ticks becomes 2.5 s.
    const auto ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    times->user = static_cast<double>(user) / ticks;
    times->system = static_cast<double>(system) / ticks;
    return true;
}

}  // namespace

std::map<std::string, cpu_split> ThreadCpuByName() {
    std::map<std::string, cpu_split> by_name;
    std::error_code error;
    // The error_code overload means an unreadable /proc/self/task gives an empty map instead of an
    // exception. A thread that ends between the listing and the read fails ReadStatTimes and is
    // left out.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        cpu_split times;
        if (ReadStatTimes(task.path().string() + "/stat", &name, &times)) {
            // Threads that share a name are added together, so a group of workers with one name
            // shows up as a single entry.
            by_name[name].user += times.user;
            by_name[name].system += times.system;
        }
    }
    return by_name;
}

std::map<std::string, cpu_split> CpuSpent(const std::map<std::string, cpu_split>& before,
                                          const std::map<std::string, cpu_split>& after) {
    std::map<std::string, cpu_split> spent;
    // Only names present in `after` are reported, so a thread that ended before `after` was taken
    // drops out along with its times.
    for (const auto& [name, now] : after) {
        auto earlier = before.find(name);
        const cpu_split start = earlier == before.end() ? cpu_split{} : earlier->second;
        spent[name] = {now.user - start.user, now.system - start.system};
    }
    return spent;
}

double ProcessCpuSeconds(pid_t pid) {
    std::string name;
    cpu_split times;
    // This gives -1 when the stat file cannot be read, for instance once the child has exited and
    // been reaped.
    if (!ReadStatTimes("/proc/" + std::to_string(pid) + "/stat", &name, &times)) {
        return -1;
    }
    return times.Total();
}

bool ResetPeakRss() {
    // Freed heap is handed back first, which lowers the RSS that the reset below takes as its new
    // mark.
    malloc_trim(0);
    // "5" resets the peak RSS (VmHWM) of the process to its current RSS.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    // The stream's state after the flush shows whether the kernel accepted the write.
    return static_cast<bool>(clear);
}

double PeakRssSinceResetMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // An rfind at position 0 is a prefix test. substr(6) drops "VmHWM:", and stod skips the
        // blanks and stops before " kB".
        if (line.rfind("VmHWM:", 0) == 0) {
            constexpr double kKiBPerMiB = 1024.0;
            return std::stod(line.substr(6)) / kKiBPerMiB;
        }
    }
    // If the status file has no VmHWM line, the peak for the whole life of the process is returned
    // instead.
    return PeakRssMiB();
}

// The pid in the names keeps two benchmarks run at once on one machine apart.
BenchVeth::BenchVeth()
    : host("plb" + std::to_string(getpid() % 1000000) + "h"),
      devices("plb" + std::to_string(getpid() % 1000000) + "d") {
    // Without root no link is made, and Ready stays false.
    if (geteuid() != 0) {
        return;
    }
    // This removes a pair of the same name left behind by an earlier run that was killed before
    // its destructor ran. Its output is silenced because usually there is nothing to delete.
    std::system(("ip link del " + host + " >/dev/null 2>&1").c_str());
    // The commands are chained with &&, so the first failure stops the chain and ready_ is true
    // only when all three succeed.
    ready_ = std::system(("ip link add name " + host + " type veth peer name " + devices +
                          " && ip link set " + host + " up && ip link set " + devices + " up")
                             .c_str()) == 0;
}

BenchVeth::~BenchVeth() {
    // Only a pair that this object made is deleted.
    if (ready_) {
        std::system(("ip link del " + host + " >/dev/null 2>&1").c_str());
    }
}

pid_t StartAndWait(const std::vector<std::string>& argv, const std::string& ready_text,
                   int* out_fd) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 copy on its stdout does not carry
    // the flag, so only that copy stays open in the child.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // args[0] is used as a path and is not looked up in PATH, so argv[0] must name the program's
    // file.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end here so that read returns 0 once the child exits, rather
    // than waiting on a writer that is still open.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string seen;
    char buffer[1024];
    // The ready text may be split across reads, so the search runs over everything gathered so
    // far. It matches the text anywhere, not only as a whole line.
    while (seen.find(ready_text) == std::string::npos) {
        pollfd wait{out[0], POLLIN, 0};
        // Ten seconds without output, or a failed poll, makes the function give up and stop the
        // child.
        if (poll(&wait, 1, 10000) <= 0) {
            StopChild(pid, out[0]);
            return -1;
        }
        ssize_t got = read(out[0], buffer, sizeof(buffer));
        // A return of 0 means the child closed its stdout, usually by exiting, before it printed
        // the ready text.
        if (got <= 0) {
            StopChild(pid, out[0]);
            return -1;
        }
        seen.append(buffer, static_cast<size_t>(got));
    }
    *out_fd = out[0];
    return pid;
}

void StopChild(pid_t pid, int out_fd) {
    // waitpid blocks until the child exits and reaps it, which takes it out of the process table.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_fd);
}

std::string StopChildAndCollect(pid_t pid, int out_fd) {
    kill(pid, SIGTERM);
    std::string output;
    char buffer[1024];
    // The pipe ends when the child exits; the wait is only a guard against a child
    // that ignores the request.
    constexpr int kExitWaitMs = 10000;
    for (;;) {
        pollfd wait{out_fd, POLLIN, 0};
        // After ten seconds without new output the function stops reading and waits for the child.
        if (poll(&wait, 1, kExitWaitMs) <= 0) {
            break;
        }
        ssize_t got = read(out_fd, buffer, sizeof(buffer));
        // End of file means the child has closed its stdout.
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_fd);
    return output;
}

uint64_t InterfaceCounter(const std::string& interface, const std::string& counter) {
    std::ifstream file("/sys/class/net/" + interface + "/statistics/" + counter);
    uint64_t value = 0;
    file >> value;
    // A missing file or a value that is not a number leaves the stream failed, so 0 is returned.
    return file ? value : 0;
}

}  // namespace plindar::bench
