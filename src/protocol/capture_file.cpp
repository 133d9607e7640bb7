// Run captures written with libpcap's dumper.
#include "protocol/capture_file.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "protocol/frame_format.h"
#include "protocol/link.h"

namespace plindar {

namespace {

// New capture files are the owner's alone: they hold keys and lock codes.
constexpr mode_t kCaptureFileMode = 0600;

std::string ErrnoText(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

// A capture may go to a pipe (a live Wireshark reading it) whose reader can go
// away: that is a failed write to report, not a reason for SIGPIPE to end the
// run. Blocked on the writing thread for the duration of one file operation; a
// SIGPIPE that operation raised is taken off again before the block is lifted.
class CSigpipeGuard {
public:
    CSigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~CSigpipeGuard() {
        if (!blocked_) {
            return;
        }
        const int saved = errno;
        sigset_t pending;
        sigemptyset(&pending);
        if (!already_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec no_wait{};
            sigtimedwait(&pipe_, nullptr, &no_wait);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = saved;
    }
    CSigpipeGuard(const CSigpipeGuard&) = delete;
    CSigpipeGuard& operator=(const CSigpipeGuard&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool already_pending_ = false;
    bool blocked_ = false;
};

}  // namespace

std::shared_ptr<CCaptureFile> CCaptureFile::Create(const std::string& path,
                                                   capture_failure_fn on_failure,
                                                   std::string* error) {
    if (path.empty()) {
        *error = "no capture file named";
        return nullptr;
    }
    // Opened here rather than by pcap_dump_open, which would take "-" for stdout
    // and mix the capture into the program's own output.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, kCaptureFileMode);
    if (fd < 0) {
        *error = "cannot write the capture file " + path + ": " + ErrnoText(errno);
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write the capture file " + path + ": " + ErrnoText(errno);
        close(fd);
        return nullptr;
    }
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, kLinkSnapshotLength);
    if (dead == nullptr) {
        *error = "cannot start the capture file " + path + ": pcap_open_dead failed";
        std::fclose(file);
        return nullptr;
    }
    pcap_dumper_t* dumper = pcap_dump_fopen(dead, file);
    if (dumper == nullptr) {
        *error = "cannot start the capture file " + path + ": " + pcap_geterr(dead);
        std::fclose(file);
        pcap_close(dead);
        return nullptr;
    }
    // The file header is in the stdio buffer; a disk that cannot take even that is
    // said now, before anything is sent.
    int flushed = 0;
    {
        CSigpipeGuard guard;
        errno = 0;
        flushed = pcap_dump_flush(dumper);
    }
    if (flushed != 0) {
        *error = "cannot write the capture file " + path + ": " + ErrnoText(errno);
        CSigpipeGuard guard;
        pcap_dump_close(dumper);
        pcap_close(dead);
        return nullptr;
    }
    return std::shared_ptr<CCaptureFile>(
        new CCaptureFile(path, dead, dumper, std::move(on_failure)));
}

CCaptureFile::CCaptureFile(std::string path, pcap_t* dead, pcap_dumper_t* dumper,
                           capture_failure_fn on_failure)
    : path_(std::move(path)), on_failure_(std::move(on_failure)), dead_(dead), dumper_(dumper) {}

CCaptureFile::~CCaptureFile() {
    Close();
}

void CCaptureFile::Write(const uint8_t* frame, size_t length) {
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        WriteLocked(frame, length);
        problem = CheckLocked(false);
    }
    if (!problem.empty()) {
        Report(problem);
    }
}

bool CCaptureFile::SendAndWrite(const std::function<bool()>& send, const uint8_t* frame,
                                size_t length) {
    bool sent = false;
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent = send();
        if (sent) {
            WriteLocked(frame, length);
            problem = CheckLocked(false);
        }
    }
    if (!problem.empty()) {
        Report(problem);
    }
    return sent;
}

size_t CCaptureFile::SendBatchAndWrite(const std::function<size_t()>& send,
                                       const link_frame* frames, size_t count) {
    size_t sent = 0;
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent = std::min(send(), count);
        for (size_t i = 0; i < sent; ++i) {
            WriteLocked(frames[i].data, frames[i].length);
        }
        if (sent > 0) {
            problem = CheckLocked(false);
        }
    }
    if (!problem.empty()) {
        Report(problem);
    }
    return sent;
}

void CCaptureFile::WriteLocked(const uint8_t* frame, size_t length) {
    if (dumper_ == nullptr || failed_ || frame == nullptr) {
        return;
    }
    pcap_pkthdr header{};
    timeval now{};
    gettimeofday(&now, nullptr);
    header.ts = now;
    header.len = static_cast<bpf_u_int32>(length);
    header.caplen = static_cast<bpf_u_int32>(std::min<size_t>(length, kLinkSnapshotLength));
    CSigpipeGuard guard;
    errno = 0;
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, frame);
    ++frames_;
    dirty_ = true;
}

std::string CCaptureFile::CheckLocked(bool flush_failed) {
    const int saved = errno;
    if (dumper_ == nullptr || failed_) {
        return {};
    }
    if (!flush_failed && !std::ferror(pcap_dump_file(dumper_))) {
        return {};
    }
    failed_ = true;
    if (reported_) {
        return {};
    }
    reported_ = true;
    return "cannot write the capture file " + path_ + ": " + ErrnoText(saved) +
           "; the run goes on without its capture";
}

void CCaptureFile::Flush() {
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dumper_ == nullptr || failed_ || !dirty_) {
            return;
        }
        dirty_ = false;
        CSigpipeGuard guard;
        errno = 0;
        problem = CheckLocked(pcap_dump_flush(dumper_) != 0);
    }
    if (!problem.empty()) {
        Report(problem);
    }
}

void CCaptureFile::Close() {
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dumper_ == nullptr) {
            return;
        }
        CSigpipeGuard guard;
        if (!failed_) {
            errno = 0;
            problem = CheckLocked(pcap_dump_flush(dumper_) != 0);
        }
        // The flush above emptied the buffer, so closing writes nothing more: a
        // failure of the close itself could only lose what was already said.
        pcap_dump_close(dumper_);
        pcap_close(dead_);
        dumper_ = nullptr;
        dead_ = nullptr;
    }
    if (!problem.empty()) {
        Report(problem);
    }
}

void CCaptureFile::Report(const std::string& text) const {
    if (on_failure_) {
        on_failure_(text);
    }
}

uint64_t CCaptureFile::FramesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

}  // namespace plindar
