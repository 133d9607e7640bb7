// CWriteFailures: the records of an apply run (results store, run log, receipt)
// that could not be written, each path once, so every front end can tell the
// operator instead of leaving it to the diagnostic log.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace plindar {

struct write_failure_stu {
    std::string path;   // the file that could not be written
    std::string cause;  // why, in the system's or the store engine's words
};

// Filled from any thread (the listener, the workers, the front end), read by the
// front end that shows the failures; one list per apply run.
class CWriteFailures {
public:
    // Keeps the first failure of each path; true when this path is new in the run.
    bool Add(const std::string& path, const std::string& cause);
    // The failures in the order they first happened.
    std::vector<write_failure_stu> List() const;
    // The failures from `first` on, for a front end that shows each once.
    std::vector<write_failure_stu> Since(size_t first) const;
    size_t Count() const;
    // A new run: what the last one failed to write is forgotten.
    void Clear();

private:
    // Distinct paths kept per run: a hostile flood could otherwise name a new
    // path with every report, and one line per path is enough for the operator.
    static constexpr size_t kMaxFailures = 64;

    mutable std::mutex mutex_;
    std::vector<write_failure_stu> failures_;
};

// "cannot write PATH: CAUSE", the one wording both front ends show.
std::string DescribeWriteFailure(const write_failure_stu& failure);

}  // namespace plindar
