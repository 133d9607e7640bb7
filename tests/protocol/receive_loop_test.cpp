// The receive loop the listener, the router and the transmit loop share: what it
// hands on and when, how long each receive waits, and the rest after a failure.
#include "protocol/receive_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frame_format.h"

namespace plindar {
namespace {

constexpr std::chrono::microseconds kWait{250000};
constexpr std::chrono::microseconds kPause{7000};

// Answers each Receive with the next letter of a script: F a frame, T nothing,
// E a failure; past the end, Interrupted. Notes every wait it was given.
class CScriptedHandle : public CLinkHandle {
public:
    explicit CScriptedHandle(std::string script) : script_(std::move(script)) {}

    bool SetFilter(const std::string&) override { return true; }
    bool Send(const uint8_t*, size_t) override { return false; }
    LinkReceive Receive(uint8_t* buffer, size_t capacity, size_t* length,
                        std::chrono::microseconds timeout) override {
        waits += timeout == kWait ? 'w' : timeout.count() == 0 ? '0' : '?';
        *length = 0;
        const char next = next_ < script_.size() ? script_[next_++] : 'I';
        switch (next) {
            case 'F':
                // Each frame carries its number, so the order it is handed on is seen.
                buffer[0] = static_cast<uint8_t>(++frames_);
                *length = capacity >= 1 ? 1 : 0;
                return LinkReceive::Frame;
            case 'T':
                return LinkReceive::Timeout;
            case 'E':
                return LinkReceive::Error;
            default:
                return LinkReceive::Interrupted;
        }
    }
    void Interrupt() override {}
    void Wake() override {}
    std::string LastError() const override { return {}; }

    std::string waits;  // 'w' a whole wait, '0' only a look

private:
    const std::string script_;
    size_t next_ = 0;
    uint8_t frames_ = 0;
};

enum class Rest { Resume, End, Missing };

struct loop_case {
    const char* name;
    const char* script;
    size_t batch;
    Rest rest;
    // f a frame handed on, b the end of a batch, q a quiet wait, r a rest.
    const char* calls;
    const char* waits;
};

const loop_case kCases[] = {
    {"every frame is its own batch", "FTF", 1, Rest::Resume, "fbqfb", "wwww"},
    {"a batch ends when nothing more is there", "FFTT", 3, Rest::Resume, "ffbq", "w00ww"},
    {"a full batch ends without a look", "FFFT", 2, Rest::Resume, "ffbfb", "w0w0w"},
    {"frames taken are handed on before the rest", "FFEF", 4, Rest::Resume, "ffbrfb", "w00w0"},
    {"frames taken are handed on when interrupted", "F", 4, Rest::Resume, "fb", "w0"},
    {"a failure rests, then receives again", "EEF", 1, Rest::Resume, "rrfb", "wwww"},
    {"a rest that says stop ends the loop", "EF", 1, Rest::End, "r", "w"},
    {"without a rest the first failure ends it", "EF", 1, Rest::Missing, "", "w"},
};

TEST(ReceiveLoopTest, HandsOnFramesInBatchesAndRestsAfterAFailure) {
    for (const loop_case& c : kCases) {
        SCOPED_TRACE(c.name);
        CScriptedHandle handle(c.script);
        receive_loop_options options;
        options.wait = kWait;
        options.error_pause = kPause;
        options.batch = c.batch;
        std::string calls;
        std::vector<uint8_t> order;
        std::vector<std::chrono::microseconds> pauses;
        receive_loop_calls hooks;
        hooks.frame = [&](const uint8_t* frame, size_t length) {
            calls += 'f';
            ASSERT_EQ(length, 1u);
            order.push_back(frame[0]);
        };
        hooks.batch_end = [&] { calls += 'b'; };
        hooks.quiet = [&] { calls += 'q'; };
        if (c.rest != Rest::Missing) {
            hooks.rest = [&, c](std::chrono::microseconds pause) {
                calls += 'r';
                pauses.push_back(pause);
                return c.rest == Rest::End;
            };
        }
        RunReceiveLoop(&handle, options, hooks);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(handle.waits, c.waits);
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(order[i], i + 1);
        }
        for (std::chrono::microseconds pause : pauses) {
            EXPECT_EQ(pause, kPause);
        }
    }
}

TEST(ReceiveLoopTest, OnlyFramesOfTheProtocolPass) {
    uint8_t frame[kEthernetHeaderSize + 2] = {};
    frame[12] = static_cast<uint8_t>(kEtherType >> 8);
    frame[13] = static_cast<uint8_t>(kEtherType & 0xFF);
    EXPECT_TRUE(IsProtocolFrame(frame, sizeof(frame)));
    EXPECT_TRUE(IsProtocolFrame(frame, kEthernetHeaderSize));
    EXPECT_FALSE(IsProtocolFrame(frame, kEthernetHeaderSize - 1));
    frame[13] ^= 1;
    EXPECT_FALSE(IsProtocolFrame(frame, sizeof(frame)));
}

}  // namespace
}  // namespace plindar
