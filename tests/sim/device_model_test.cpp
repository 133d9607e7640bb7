// The device model: addresses, answers, losses, duplicates and delays.
#include "sim/device_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "records/fixed_text.h"

namespace plindar {
namespace {

using clock_type = CDeviceModel::clock;
const mac_address kAdapter = {0x02, 0x50, 0x4C, 0x44, 0x00, 0x01};

// Pops frames until PopDue reports nothing due at `now`, parsing each one. Frames due later stay
// queued for a later call with a later time.
std::vector<transmit_frame_stu> Drain(CDeviceModel& model, clock_type::time_point now) {
    std::vector<transmit_frame_stu> frames;
    std::vector<uint8_t> bytes;
    while (model.PopDue(now, &bytes)) {
        frames.push_back(ParseFrame(bytes.data(), bytes.size()));
    }
    return frames;
}

// Sends one discover request from kAdapter into the model, as the host's broadcast. Every test
// here that expects answers starts with it.
void Broadcast(CDeviceModel& model, clock_type::time_point now) {
    transmit_frame_stu request = BuildDiscoverRequest(kAdapter);
    model.OnFrame(reinterpret_cast<const uint8_t*>(&request), kFrameSize, now);
}

TEST(DeviceModel, DevicesGetDistinctMacsUnderThePrefixAndAnswerABroadcast) {
    sim_device_options options;
    // Indices run from 1 to 300, and 300 is 0x012C, so the last address changes the fifth byte as
    // well as the sixth.
    options.count = 300;  // crosses a byte boundary of the index
    CDeviceModel model(options);
    auto now = clock_type::now();
    Broadcast(model, now);
    std::vector<transmit_frame_stu> answers = Drain(model, now);
    ASSERT_EQ(answers.size(), 300u);
    // A set rejects duplicates, so a size of 300 proves every device has its own address.
    // Fixed-width hex text sorts in index order, so begin and rbegin are devices 1 and 300.
    std::set<std::string> macs;
    for (const transmit_frame_stu& answer : answers) {
        EXPECT_EQ(ReadU16(answer.type), FRAME_TYPE_DISCOVER);
        EXPECT_EQ(ReadU16(answer.code), CODE_ACK);
        EXPECT_EQ(FrameDestination(answer), kAdapter);
        macs.insert(FormatMacText(answer.source));
    }
    EXPECT_EQ(macs.size(), 300u);
    EXPECT_EQ(*macs.begin(), "02:5A:00:00:00:01");
    // Device 300 under the 02:5A:00 prefix: index 0x00012C spread over the last three bytes.
    EXPECT_EQ(*macs.rbegin(), "02:5A:00:00:01:2C");
    EXPECT_EQ(ReadFixedText(answers[0].ssid2), "Zorvu_2G_000001");
    // Factory SSIDs and keys are built from the device index and its address, as kFactory below
    // spells out for device 1.
    EXPECT_EQ(ReadFixedText(answers[0].wpakey5), "key5-025A00000001");
}

TEST(DeviceModel, AnswersWaitForTheirDelayAndDuplicatesFollow) {
    sim_device_options options;
    options.count = 2;
    options.answer_delay = std::chrono::milliseconds(50);
    options.duplicate_answers = 2;
    CDeviceModel model(options);
    auto now = clock_type::now();
    Broadcast(model, now);
    // With a 50 ms answer delay, nothing is due at the broadcast time itself.
    EXPECT_TRUE(Drain(model, now).empty());
    ASSERT_TRUE(model.NextDue().has_value());
    // NextDue gives the earliest queued time, so a caller can sleep exactly until then.
    EXPECT_EQ(*model.NextDue(), now + std::chrono::milliseconds(50));
    // 2 devices × (1 answer + 2 duplicates) = 6 frames, all due at the same moment.
    EXPECT_EQ(Drain(model, now + std::chrono::milliseconds(50)).size(), 6u);
    EXPECT_FALSE(model.NextDue().has_value());
}

TEST(DeviceModel, LossIsSeededAndOnlyFramesForTheDevicesCount) {
    sim_device_options options;
    options.count = 1000;
    options.receive_loss = 0.25;
    options.send_loss = 0.25;
    options.seed = 7;
    // Two models with the same seed must drop exactly the same frames.
    CDeviceModel first(options), second(options);
    auto now = clock_type::now();
    Broadcast(first, now);
    Broadcast(second, now);
    std::vector<transmit_frame_stu> a = Drain(first, now), b = Drain(second, now);
    ASSERT_EQ(a.size(), b.size());  // same seed, same losses
    for (size_t i = 0; i < a.size(); ++i) {
        // The same seed gives the same order of answering devices, not just the same count.
        EXPECT_EQ(FrameSource(a[i]), FrameSource(b[i]));
    }
    const sim_model_stats& stats = first.Stats();
    // frames_received counts one arrival per device: a single broadcast reaches 1000 devices.
    EXPECT_EQ(stats.frames_received, 1000u);
    // Each device's answer is lost on the way in, lost on the way out, or delivered, and never
    // counted twice.
    EXPECT_EQ(stats.frames_lost_inbound + stats.frames_lost_outbound + a.size(), 1000u);
    // About 44% lost in all; far from both 0 and everything.
    EXPECT_GT(a.size(), 450u);
    // Survival is 0.75 × 0.75 = 0.5625, so about 562 of 1000 arrive; the bounds leave room for
    // random spread.
    EXPECT_LT(a.size(), 650u);

    // Frames for somebody else, and frames that are not requests, get no answer.
    transmit_frame_stu unicast = BuildDiscoverRequest(kAdapter);
    // Addressed to 02:77:…, which is outside the 02:5A prefix of the model's devices.
    SetFrameHeader(&unicast, {0x02, 0x77, 0, 0, 0, 1}, kAdapter);
    first.OnFrame(reinterpret_cast<const uint8_t*>(&unicast), kFrameSize, now);
    transmit_frame_stu answer = BuildDiscoverAnswer({0x02, 0x77, 0, 0, 0, 1}, kAdapter, {});
    // A broadcast answer reaches every device, but it is not a request, so none of them replies.
    SetFrameHeader(&answer, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kAdapter);
    first.OnFrame(reinterpret_cast<const uint8_t*>(&answer), kFrameSize, now);
    EXPECT_TRUE(Drain(first, now).empty());
}

TEST(DeviceModel, FilledFieldsUseEveryByteOfTheirField) {
    sim_device_options options;
    options.fill_fields = true;
    CDeviceModel model(options);
    // The device list shows the values the model built, so they can be compared with what goes on
    // the wire.
    const sim_device& device = model.Devices()[0];
    EXPECT_EQ(device.ssid2.size(), kSsidFieldWidth);
    EXPECT_EQ(device.wpakey5.size(), kWpaKeyFieldWidth);
    // The padded SSID still starts with the factory name; rfind at position 0 tests for a prefix.
    EXPECT_EQ(device.ssid2.rfind("Zorvu_2G_000001", 0), 0u);
    auto now = clock_type::now();
    Broadcast(model, now);
    std::vector<transmit_frame_stu> answers = Drain(model, now);
    ASSERT_EQ(answers.size(), 1u);
    // ReadFixedText returns the whole field, so every padding byte must be carried on the wire
    // too.
    EXPECT_EQ(ReadFixedText(answers[0].ssid2), device.ssid2);
    EXPECT_EQ(ReadFixedText(answers[0].wpakey5), device.wpakey5);
}

TEST(DeviceModel, OptionsThatCannotWorkAreExplained) {
    const struct {
        std::vector<uint8_t> prefix;
        uint32_t count;
        double loss;
        bool ok;
    } cases[] = {
        {{0x02, 0x5A, 0x00}, 40, 0.0, true},
        {{0x02, 0x5A, 0x00, 0x00, 0x00}, 255, 0.0, true},
        {{0x02, 0x5A, 0x00, 0x00, 0x00}, 256, 0.0, false},  // index needs two bytes
        {{}, 1, 0.0, false},
        {{0x02, 0x5A, 0x00}, 0, 0.0, false},
        {{0x02, 0x5A, 0x00}, 1, 1.5, false},
    };
    // ValidateOptions returns an empty text when the options can work, and otherwise the reason
    // they cannot.
    for (const auto& c : cases) {
        sim_device_options options;
        options.mac_prefix = c.prefix;
        options.count = c.count;
        options.receive_loss = c.loss;
        EXPECT_EQ(CDeviceModel::ValidateOptions(options).empty(), c.ok)
            << c.prefix.size() << " prefix bytes, " << c.count << " devices";
    }
    std::vector<uint8_t> prefix;
    EXPECT_TRUE(ParseMacPrefix("02:5a:00", &prefix));
    EXPECT_EQ(prefix, (std::vector<uint8_t>{0x02, 0x5A, 0x00}));
    // Rejected: empty text, a trailing colon, a one-digit byte, a full six-byte address, a non-hex
    // digit and an empty byte.
    for (const char* bad : {"", "02:", "2:5A", "02:5A:00:00:00:00", "0g", "02::5A"}) {
        EXPECT_FALSE(ParseMacPrefix(bad, &prefix)) << bad;
    }
}

// A configuration file sent to device 1 in one chunk; the frames it answers with
// are drained.
void SendConfigFile(CDeviceModel& model, const std::string& content, clock_type::time_point now) {
    // ASSERT in a void function only returns from this helper, so a content that is too long sends
    // nothing.
    ASSERT_LE(content.size(), kChunkDataSize);
    transmit_frame_stu chunk;
    std::memset(&chunk, 0, sizeof(chunk));
    SetFrameHeader(&chunk, model.Devices()[0].mac, kAdapter);
    WriteU16(chunk.type, FRAME_TYPE_PARA);
    WriteU16(chunk.code, CODE_PARA_FILE);
    // A single chunk is both the first and the last one, hence chunk 1 with POSITION_LAST.
    WriteU16(chunk.sequence, SequenceForChunk(1));
    WriteU16(chunk.position, POSITION_LAST);
    WriteU16(chunk.data_length, static_cast<uint16_t>(content.size()));
    std::memcpy(chunk.data, content.data(), content.size());
    model.OnFrame(reinterpret_cast<const uint8_t*>(&chunk), kFrameSize, now);
    // The frames sent back are discarded; only the change of state is tested, through Reported.
    Drain(model, now);
}

struct reported_stu {
    std::string ssid2, ssid5, wpakey2, wpakey5;
    bool operator==(const reported_stu&) const = default;
};

// Reads the current SSIDs and keys back through a fresh broadcast. Exactly one answer is expected,
// as the default options give a single device.
reported_stu Reported(CDeviceModel& model, clock_type::time_point now) {
    Broadcast(model, now);
    std::vector<transmit_frame_stu> answers = Drain(model, now);
    if (answers.size() != 1) {
        ADD_FAILURE() << answers.size() << " answers";
        return {};
    }
    return {ReadFixedText(answers[0].ssid2), ReadFixedText(answers[0].ssid5),
            ReadFixedText(answers[0].wpakey2), ReadFixedText(answers[0].wpakey5)};
}

// Device 1's factory values: names end in index 000001, keys in the device address written without
// colons.
const reported_stu kFactory = {"Zorvu_2G_000001", "Zorvu_5G_000001", "key2-025A00000001",
                               "key5-025A00000001"};

TEST(DeviceModel, AppliedConfigurationFileSetsTheReportedSsidsAndKeys) {
    const struct {
        const char* what;
        std::string file;
        bool fail_para;
        reported_stu expected;
    } cases[] = {
        {"two radios: the first is 5 GHz, the WLAN1_ one 2.4 GHz; first SSID wins",
         "<Config>\n<Value Name=\"SSID\" Value=\"five\"/>\n<Value Name=\"SSID\" Value=\"x\"/>\n"
         "<Value Name=\"WLAN_WPA_PSK\" Value=\"k&amp;5\"/>\n"
         "<Value Name=\"WLAN1_SSID\" Value=\"two\"/>\n"
         "<Value Name=\"WLAN1_WPA_PSK\" Value=\"k2\"/>\n</Config>\n",
         false,
         {"two", "five", "k2", "k&5"}},
        {"two radios set only in their tables",
         "<Config>\n<Table Name=\"WLAN1_MBSSIB_TBL\">\n<Value Name=\"ssid\" Value=\"t2\"/>\n"
         "<Value Name=\"wpaPSK\" Value=\"tk2\"/>\n<Value Name=\"ssid\" Value=\"t2b\"/>\n"
         "</Table>\n<Table Name=\"WLAN_MBSSIB_TBL\">\n<Value Name=\"ssid\" Value=\"t5\"/>\n"
         "<Value Name=\"wpaPSK\" Value=\"tk5\"/>\n</Table>\n</Config>\n",
         false,
         {"t2", "t5", "tk2", "tk5"}},
        {"one radio: 2.4 GHz from the first ssid; 5 GHz untouched",
         "<Config>\n<Table Name=\"WLAN_MBSSIB_TBL\">\n<Value Name=\"ssid\" Value=\"only\"/>\n"
         "</Table>\n<Value Name=\"WLAN_WPA_PSK\" Value=\"onlykey\"/>\n</Config>\n",
         false,
         {"only", kFactory.ssid5, "onlykey", kFactory.wpakey5}},
        {"no wireless entries", "<Config><Value Name=\"LOID\" Value=\"1\"/></Config>", false,
         kFactory},
        {"not well-formed", "<Config><Value Name=\"SSID\" Value=\"half\"/>", false, kFactory},
        {"reported as failed",
         "<Config><Value Name=\"WLAN1_SSID\" Value=\"a\"/><Value Name=\"SSID\" "
         "Value=\"b\"/></Config>",
         true, kFactory},
    };
    // Each case gets a new model, so no earlier file can leave values behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim_device_options options;
        options.fail_para = c.fail_para;
        CDeviceModel model(options);
        auto now = clock_type::now();
        SendConfigFile(model, c.file, now);
        // Even a malformed file or a reported failure still counts as one completed transfer; only
        // the applied values differ.
        EXPECT_EQ(model.Stats().transfers_completed, 1u);
        EXPECT_TRUE(Reported(model, now) == c.expected);
    }
}

TEST(DeviceModel, AppliedValuesShowOnlyAfterTheApplyDelay) {
    sim_device_options options;
    options.apply_delay = std::chrono::milliseconds(500);
    CDeviceModel model(options);
    auto now = clock_type::now();
    auto file = [](const std::string& ssid2, const std::string& key5) {
        // Sets only the 2.4 GHz SSID (WLAN1_) and the 5 GHz key (WLAN_), so the other two fields
        // must keep their factory values.
        return "<C><Value Name=\"WLAN1_SSID\" Value=\"" + ssid2 +
               "\"/><Value Name=\"WLAN_WPA_PSK\" Value=\"" + key5 + "\"/></C>";
    };
    SendConfigFile(model, file("new2", "new5"), now);
    // One millisecond before the 500 ms apply delay has passed, the answer still shows the factory
    // values.
    EXPECT_TRUE(Reported(model, now + std::chrono::milliseconds(499)) == kFactory);
    reported_stu applied = {"new2", kFactory.ssid5, kFactory.wpakey2, "new5"};
    EXPECT_TRUE(Reported(model, now + std::chrono::milliseconds(500)) == applied);

    // A file whose time came while nobody asked has taken effect before the next
    // one is read.
    SendConfigFile(model, "<C><Value Name=\"SSID\" Value=\"a5\"/>" + file("a2", "ak5") + "</C>",
                   now + std::chrono::seconds(1));
    // The first file, sent at 1 s, took effect at 1.5 s, before this file arrives at 2 s.
    SendConfigFile(model, file("b2", "bk5"), now + std::chrono::seconds(2));
    // a5 survives from the first file because the second sets no 5 GHz SSID, while b2 and bk5
    // replace a2 and ak5.
    applied = {"b2", "a5", kFactory.wpakey2, "bk5"};
    EXPECT_TRUE(Reported(model, now + std::chrono::seconds(3)) == applied);
}

}  // namespace
}  // namespace plindar
