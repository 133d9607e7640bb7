// The receipt's SHA-256 of a file sent to many devices, computed once per file
// instead of once per device and chunk, yet still of exactly what each one got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "records/sha256.h"

namespace plindar {

// A file's bytes as read once, and their digest.
struct shared_file_stu {
    std::string bytes;
    std::string digest;
};

// The files a transmit loop has in flight, by path. A copy is read and hashed
// only when a second transfer of the same path begins while the first is still
// running: a file every device gets is hashed once, and a device's own file
// costs no copy at all. Owned by one loop thread; not thread safe.
class CSentFileDigests {
public:
    // A transfer of `path` begins, `length` bytes long and read through `fd`. The
    // shared copy when one of exactly that length exists or is made now, else null
    // (the transfer then hashes what it sends itself).
    std::shared_ptr<const shared_file_stu> Begin(const std::string& path, int fd, uint64_t length);
    // The transfer of `path` that Begin counted has ended.
    void End(const std::string& path);
    // Paths with a transfer in flight.
    size_t Files() const { return files_.size(); }

private:
    struct file_entry {
        size_t users = 0;
        std::shared_ptr<const shared_file_stu> copy;
    };
    std::unordered_map<std::string, file_entry> files_;
};

// The digest of the bytes one transfer sent, in order. While every piece equals
// the shared copy at its place nothing is hashed; the first piece that differs
// (the file changed under the run) hashes the matching prefix and goes on alone.
class CTransferDigest {
public:
    // Starts a transfer; `copy` may be null.
    void Begin(std::shared_ptr<const shared_file_stu> copy);
    void Add(const uint8_t* data, size_t length);
    // The digest as 64 lower-case hex digits; the next transfer calls Begin first.
    std::string Finish();

private:
    // Leaves the copy: what was sent so far (all of it equal to the copy) is hashed.
    void Detach();

    std::shared_ptr<const shared_file_stu> copy_;
    uint64_t sent_ = 0;
    CSha256 own_;
};

}  // namespace plindar
