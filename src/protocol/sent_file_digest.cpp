// One hash per file sent to many devices, checked against every byte sent.
#include "protocol/sent_file_digest.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plindar {

namespace {

// The whole of `length` bytes from `fd`, or false when the file is shorter now.
bool ReadWhole(int fd, uint64_t length, std::string* bytes) {
    bytes->resize(static_cast<size_t>(length));
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t read =
            pread(fd, bytes->data() + got, bytes->size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return false;
        }
        got += static_cast<size_t>(read);
    }
    return true;
}

}  // namespace

std::shared_ptr<const shared_file_stu> CSentFileDigests::Begin(const std::string& path, int fd,
                                                               uint64_t length) {
    file_entry& entry = files_[path];
    ++entry.users;
    if (entry.users < 2) {
        return nullptr;
    }
    // A copy of another length is of an earlier state of the file: it stays for
    // the transfers that use it, and this one hashes on its own.
    if (!entry.copy) {
        auto copy = std::make_shared<shared_file_stu>();
        if (!ReadWhole(fd, length, &copy->bytes)) {
            return nullptr;
        }
        copy->digest = Sha256Hex(copy->bytes.data(), copy->bytes.size());
        entry.copy = std::move(copy);
    }
    return entry.copy->bytes.size() == length ? entry.copy : nullptr;
}

void CSentFileDigests::End(const std::string& path) {
    auto found = files_.find(path);
    if (found != files_.end() && --found->second.users == 0) {
        files_.erase(found);
    }
}

void CTransferDigest::Begin(std::shared_ptr<const shared_file_stu> copy) {
    copy_ = std::move(copy);
    sent_ = 0;
    own_.HexDigest();  // starts the own hash empty
}

void CTransferDigest::Add(const uint8_t* data, size_t length) {
    if (copy_) {
        const std::string& bytes = copy_->bytes;
        if (length <= bytes.size() - sent_ &&
            std::memcmp(bytes.data() + sent_, data, length) == 0) {
            sent_ += length;
            return;
        }
        Detach();
    }
    own_.Update(data, length);
    sent_ += length;
}

std::string CTransferDigest::Finish() {
    if (copy_ && sent_ == copy_->bytes.size()) {
        std::string digest = copy_->digest;
        copy_.reset();
        return digest;
    }
    if (copy_) {
        Detach();
    }
    return own_.HexDigest();
}

void CTransferDigest::Detach() {
    own_.Update(copy_->bytes.data(), static_cast<size_t>(sent_));
    copy_.reset();
}

}  // namespace plindar
