// The records of an apply run that could not be written.
#include "records/write_failures.h"

#include <algorithm>

namespace plindar {

bool CWriteFailures::Add(const std::string& path, const std::string& cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto same = [&](const write_failure_stu& failure) { return failure.path == path; };
    if (failures_.size() >= kMaxFailures ||
        std::find_if(failures_.begin(), failures_.end(), same) != failures_.end()) {
        return false;
    }
    failures_.push_back({path, cause});
    return true;
}

std::vector<write_failure_stu> CWriteFailures::List() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

std::vector<write_failure_stu> CWriteFailures::Since(size_t first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first >= failures_.size()) {
        return {};
    }
    return std::vector<write_failure_stu>(failures_.begin() + static_cast<std::ptrdiff_t>(first),
                                          failures_.end());
}

size_t CWriteFailures::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_.size();
}

void CWriteFailures::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
}

std::string DescribeWriteFailure(const write_failure_stu& failure) {
    return "cannot write " + failure.path + ": " + failure.cause;
}

}  // namespace plindar
