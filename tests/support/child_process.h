// Running the staged programs from tests: to completion with their output, or in
// the background until told to stop.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace plindar::test {

struct process_result {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The staged program folder the build made (PLINDAR_STAGE_DIR), with a slash.
std::string StagedProgram(const std::string& name);

process_result RunProgram(const std::vector<std::string>& argv);

// The rate "--sim-clock-rate" gives a simulated segment's time in runs that do
// not measure real time: a scan settles, and a silent device fails, in a tenth of
// their seconds.
inline constexpr const char* kFastSimClock = "10";

// The staged plindar-cli with `--home home` and then `args`.
std::vector<std::string> CliCommand(const std::string& home, std::vector<std::string> args);

// A program running in the background; stopped with SIGTERM and reaped on
// destruction.
enum class ErrorOutput {
    kInherited,  // the test's own standard error
    kWithOutput  // into the same pipe as standard output, for WaitForLine
};

class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv,
                               ErrorOutput error_output = ErrorOutput::kInherited);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Reads its standard output until a line containing `text` appears; false
    // when the program ended or said nothing of the kind within the limit.
    bool WaitForLine(const std::string& text, int limit_seconds = 20);
    // SIGTERM (or `signal`), then everything it printed afterwards; returns the
    // exit code.
    int Stop(std::string* rest_of_output = nullptr, int signal = SIGTERM);
    // Waits for it to end by itself (reading what it prints meanwhile into
    // `rest_of_output`), then its exit code; after `limit_seconds` it is stopped
    // as Stop does and -1 returned.
    int Wait(std::string* rest_of_output = nullptr, int limit_seconds = 60);
    // SIGKILL, as a crash or a pulled plug would end it, and reaped.
    void Kill();

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string seen_;
};

}  // namespace plindar::test
