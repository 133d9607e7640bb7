// A run capture: every frame a run puts on the wire or takes from it, written to a
// capture file through libpcap's dumper so that Wireshark can read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/link.h"

struct pcap;
struct pcap_dumper;

namespace plindar {

// Called once with the first failure of the file; the run goes on without it.
using capture_failure_fn = std::function<void(const std::string& text)>;

class CCaptureFile {
public:
    // Creates (or empties) `path`, readable by its owner only when it is new: a
    // capture holds the devices' keys and the lock codes sent to them. Null with
    // the reason in `error` when the file cannot be made.
    static std::shared_ptr<CCaptureFile> Create(const std::string& path,
                                                capture_failure_fn on_failure, std::string* error);

    ~CCaptureFile();  // Close()
    CCaptureFile(const CCaptureFile&) = delete;
    CCaptureFile& operator=(const CCaptureFile&) = delete;

    // Records one frame with the time now. Safe from any thread.
    void Write(const uint8_t* frame, size_t length);

    // Runs `send` and records the frame when it went out, with no other record
    // in between: an answer received on another thread is written after the
    // frame it answers, never before it.
    bool SendAndWrite(const std::function<bool()>& send, const uint8_t* frame, size_t length);
    // The same for a batch: `send` returns how many of `frames` went out (a
    // prefix), and exactly those are recorded, in order.
    size_t SendBatchAndWrite(const std::function<size_t()>& send, const link_frame* frames,
                             size_t count);

    // Hands what is buffered to the file, so an idle run's capture is complete.
    void Flush();

    // Flushes and closes; later writes are dropped. A failure not said yet is said
    // now. Safe to call twice.
    void Close();

    // Says a problem of the capture that is not the file's own (a side of the
    // traffic it cannot see) through the same sink.
    void Report(const std::string& text) const;

    const std::string& Path() const { return path_; }
    uint64_t FramesWritten() const;

private:
    CCaptureFile(std::string path, struct pcap* dead, struct pcap_dumper* dumper,
                 capture_failure_fn on_failure);
    void WriteLocked(const uint8_t* frame, size_t length);
    // After a write or flush: on the file's first failure stops writing and
    // returns the text to say (said outside the lock); else "".
    std::string CheckLocked(bool flush_failed);

    const std::string path_;
    const capture_failure_fn on_failure_;

    mutable std::mutex mutex_;  // everything below, and the order of records
    struct pcap* dead_;
    struct pcap_dumper* dumper_;
    bool failed_ = false;
    bool dirty_ = false;
    bool reported_ = false;
    uint64_t frames_ = 0;
};

}  // namespace plindar
