// A file's digest computed once for every device it goes to: each receipt still
// holds the digest of exactly the bytes that device was sent.
#include "protocol/sent_file_digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace plindar {
namespace {

constexpr size_t kPiece = 1024;

std::string Content(size_t length, char seed) {
    std::string content(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        content[i] = static_cast<char>(seed + i * 7 + i / 251);
    }
    return content;
}

class SentFileDigestTest : public ::testing::Test {
protected:
    SentFileDigestTest() : path_(folder_.Path() + "para.xml") {}
    ~SentFileDigestTest() override {
        for (int fd : fds_) {
            close(fd);
        }
    }

    void Write(const std::string& content) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    }
    int Open() {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        fds_.push_back(fd);
        return fd;
    }
    // Sends `bytes` in pieces as a transfer does and returns the receipt's digest.
    static std::string Send(CTransferDigest* digest, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size(); at += kPiece) {
            const size_t piece = std::min(kPiece, bytes.size() - at);
            digest->Add(reinterpret_cast<const uint8_t*>(bytes.data() + at), piece);
        }
        return digest->Finish();
    }

    test::TempFolder folder_;
    const std::string path_;
    std::vector<int> fds_;
};

TEST_F(SentFileDigestTest, TheSecondTransferOfAFileMakesOneCopyEveryLaterOneShares) {
    const std::string content = Content(5 * kPiece + 300, 'a');
    Write(content);
    CSentFileDigests files;
    // The first transfer may be a device's own file: it hashes alone, no copy.
    EXPECT_EQ(files.Begin(path_, Open(), content.size()), nullptr);
    std::shared_ptr<const shared_file_stu> second = files.Begin(path_, Open(), content.size());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bytes, content);
    EXPECT_EQ(second->digest, Sha256Hex(content.data(), content.size()));
    EXPECT_EQ(files.Begin(path_, Open(), content.size()), second);
    // A transfer that measured another length gets no copy of this one.
    EXPECT_EQ(files.Begin(path_, Open(), content.size() + 1), nullptr);
    EXPECT_EQ(files.Files(), 1u);
    for (int i = 0; i < 4; ++i) {
        files.End(path_);
    }
    EXPECT_EQ(files.Files(), 0u);
    // Once every transfer has ended the copy is gone: the file is read afresh.
    EXPECT_EQ(files.Begin(path_, Open(), content.size()), nullptr);
}

TEST_F(SentFileDigestTest, AFileShorterThanItsMeasuredLengthGetsNoCopy) {
    Write(Content(kPiece, 'b'));
    CSentFileDigests files;
    EXPECT_EQ(files.Begin(path_, Open(), 2 * kPiece), nullptr);
    EXPECT_EQ(files.Begin(path_, Open(), 2 * kPiece), nullptr);
}

TEST_F(SentFileDigestTest, EachReceiptHoldsTheDigestOfWhatThatTransferSent) {
    const std::string copy = Content(4 * kPiece + 17, 'c');
    std::string changed_middle = copy;
    changed_middle[2 * kPiece + 5] ^= 0x40;
    std::string changed_first = copy;
    changed_first[0] ^= 0x01;
    std::string changed_last = copy;
    changed_last.back() ^= 0x01;
    const struct {
        const char* name;
        std::string sent;
    } cases[] = {
        {"the copy itself", copy},
        {"a chunk rewritten half way", changed_middle},
        {"the first byte rewritten", changed_first},
        {"the last byte rewritten", changed_last},
        {"stopped after two chunks", copy.substr(0, 2 * kPiece)},
        {"more than the copy holds", copy + "tail"},
        {"nothing", std::string()},
    };
    auto shared = std::make_shared<shared_file_stu>();
    shared->bytes = copy;
    shared->digest = Sha256Hex(copy.data(), copy.size());
    CTransferDigest digest;  // one for all cases: a unit reuses its own
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        digest.Begin(shared);
        EXPECT_EQ(Send(&digest, c.sent), Sha256Hex(c.sent.data(), c.sent.size()));
        digest.Begin(nullptr);
        EXPECT_EQ(Send(&digest, c.sent), Sha256Hex(c.sent.data(), c.sent.size()));
    }
}

}  // namespace
}  // namespace plindar
