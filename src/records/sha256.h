// SHA-256 of bytes fed in pieces, written as lower-case hex: what a receipt
// records of each file sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plindar {

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    void Update(const void* data, size_t length);
    // The digest of everything fed so far as 64 lower-case hex digits; the hash
    // starts again empty afterwards.
    std::string HexDigest();

private:
    struct state;
    std::unique_ptr<state> state_;
};

// The digest of one byte string.
std::string Sha256Hex(const void* data, size_t length);

}  // namespace plindar
