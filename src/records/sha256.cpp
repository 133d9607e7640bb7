// SHA-256 through nettle, the system's own implementation.
#include "records/sha256.h"

#include <nettle/sha2.h>

namespace plindar {

struct CSha256::state {
    sha256_ctx context;
};

CSha256::CSha256() : state_(std::make_unique<state>()) {
    sha256_init(&state_->context);
}

CSha256::~CSha256() = default;

void CSha256::Update(const void* data, size_t length) {
    if (length > 0) {
        sha256_update(&state_->context, length, static_cast<const uint8_t*>(data));
    }
}

std::string CSha256::HexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    // nettle's digest call also resets the context for the next message.
    sha256_digest(&state_->context, sizeof(digest), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof(digest));
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

std::string Sha256Hex(const void* data, size_t length) {
    CSha256 hash;
    hash.Update(data, length);
    return hash.HexDigest();
}

}  // namespace plindar
