// The workers' shared receive path: frames go to the handle waiting for their
// source MAC, nowhere else, and nothing is lost around registration.
#include "protocol/ack_router.h"

#include <gtest/gtest.h>

#include <thread>

#include "protocol/frame_format.h"
#include "sim/simulated_network.h"
#include "support/wait_for.h"

namespace plindar {
namespace {

using test::WaitFor;

constexpr mac_address kDeviceA = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x01};
constexpr mac_address kDeviceB = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x02};
constexpr mac_address kStranger = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x99};
constexpr mac_address kMarker = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x98};
constexpr std::chrono::microseconds kNoWait{0};
constexpr std::chrono::seconds kLongWait{10};

class AckRouterTest : public ::testing::Test {
protected:
    AckRouterTest()
        : segment_(CSimSegment::Create()),
          provider_(std::make_shared<CSimLinkProvider>(segment_)),
          devices_(segment_->OpenEndpoint(SIM_STATION_DEVICES, 1 << 20)) {}

    std::unique_ptr<CRoutedLinkHandle> Open(const mac_address& device) {
        std::string error;
        std::unique_ptr<CRoutedLinkHandle> handle =
            router_.Open(provider_, kSimAdapterName, device, &error);
        EXPECT_TRUE(handle) << error;
        return handle;
    }

    // A frame from `device` to the adapter, told apart by its sequence number.
    void SendFrom(const mac_address& device, uint16_t sequence) {
        transmit_frame_stu frame{};
        SetFrameHeader(&frame, kSimAdapterMac, device);
        WriteU16(frame.type, FRAME_TYPE_PARA);
        WriteU16(frame.code, CODE_ACK);
        WriteU16(frame.sequence, sequence);
        ASSERT_TRUE(devices_->Send(reinterpret_cast<const uint8_t*>(&frame), kFrameSize));
    }

    // The router's thread handles frames in order: once a marker frame sent last
    // reaches its own handle, every frame sent before it has been handed over.
    // Waiting on a count instead would race: an earlier unrouted frame counted
    // late satisfies it too.
    void WaitUntilRouted() {
        std::unique_ptr<CRoutedLinkHandle> marker = Open(kMarker);
        ASSERT_TRUE(marker);
        SendFrom(kMarker, 0);
        uint8_t buffer[kMaxEthernetFrame];
        size_t length = 0;
        ASSERT_EQ(marker->Receive(buffer, sizeof(buffer), &length, kLongWait), LinkReceive::Frame);
    }

    // Sequence numbers of the frames waiting on `handle`.
    static std::vector<uint16_t> Waiting(CRoutedLinkHandle* handle) {
        std::vector<uint16_t> sequences;
        uint8_t buffer[kMaxEthernetFrame];
        size_t length = 0;
        while (handle->Receive(buffer, sizeof(buffer), &length, kNoWait) == LinkReceive::Frame) {
            sequences.push_back(ReadU16(ParseFrame(buffer, length).sequence));
        }
        return sequences;
    }

    std::shared_ptr<CSimSegment> segment_;
    std::shared_ptr<CSimLinkProvider> provider_;
    std::unique_ptr<CSimEndpoint> devices_;
    CAckRouter router_;
};

TEST_F(AckRouterTest, AFrameReachesOnlyTheHandlesWaitingForItsSource) {
    auto a = Open(kDeviceA);
    auto b = Open(kDeviceB);
    auto a_again = Open(kDeviceA);  // two jobs for one device both hear it, as before
    SendFrom(kDeviceA, 1);
    SendFrom(kDeviceB, 2);
    SendFrom(kStranger, 3);
    SendFrom(kDeviceA, 4);
    WaitUntilRouted();
    EXPECT_EQ(Waiting(a.get()), (std::vector<uint16_t>{1, 4}));
    EXPECT_EQ(Waiting(a_again.get()), (std::vector<uint16_t>{1, 4}));
    EXPECT_EQ(Waiting(b.get()), (std::vector<uint16_t>{2}));
    EXPECT_EQ(router_.Unrouted(), 1u);  // the stranger's
}

TEST_F(AckRouterTest, AnAckArrivingBeforeTheFirstReceiveIsKept) {
    auto a = Open(kDeviceA);
    SendFrom(kDeviceA, 7);
    WaitUntilRouted();
    uint8_t buffer[kMaxEthernetFrame];
    size_t length = 0;
    ASSERT_EQ(a->Receive(buffer, sizeof(buffer), &length, kNoWait), LinkReceive::Frame);
    EXPECT_EQ(ReadU16(ParseFrame(buffer, length).sequence), 7u);
}

TEST_F(AckRouterTest, AClosedHandleIsUnregisteredAndItsLateAckIsDropped) {
    const size_t endpoints_before = segment_->EndpointCount();
    auto a = Open(kDeviceA);
    auto b = Open(kDeviceB);
    EXPECT_EQ(segment_->EndpointCount(), endpoints_before + 1);  // one handle for both
    a.reset();
    const uint64_t unrouted = router_.Unrouted();
    SendFrom(kDeviceA, 1);  // the late acknowledgement
    SendFrom(kDeviceB, 2);
    WaitUntilRouted();
    EXPECT_EQ(router_.Unrouted(), unrouted + 1);  // the late ack
    EXPECT_EQ(Waiting(b.get()), (std::vector<uint16_t>{2}));
    b.reset();
    EXPECT_EQ(segment_->EndpointCount(), endpoints_before);  // closed with its last user
}

TEST_F(AckRouterTest, ShortAndForeignFramesAreSkippedAndAFullQueueDrops) {
    auto a = Open(kDeviceA);
    uint8_t runt[10] = {};
    ASSERT_TRUE(devices_->Send(runt, sizeof(runt)));
    transmit_frame_stu other{};
    SetFrameHeader(&other, kSimAdapterMac, kDeviceA);
    WriteU16(other.ether_type, 0x0800);
    ASSERT_TRUE(devices_->Send(reinterpret_cast<const uint8_t*>(&other), kFrameSize));
    for (uint16_t sequence = 1; sequence <= kRoutedQueueFrames + 3; ++sequence) {
        SendFrom(kDeviceA, sequence);
    }
    WaitUntilRouted();
    EXPECT_EQ(a->Dropped(), 3u);
    std::vector<uint16_t> waiting = Waiting(a.get());
    ASSERT_EQ(waiting.size(), kRoutedQueueFrames);
    EXPECT_EQ(waiting.front(), 1u);
    EXPECT_EQ(waiting.back(), kRoutedQueueFrames);
}

TEST_F(AckRouterTest, InterruptWakesABlockedReceiveAndSendsReachTheDevices) {
    auto a = Open(kDeviceA);
    transmit_frame_stu chunk{};
    SetFrameHeader(&chunk, kDeviceA, kSimAdapterMac);
    ASSERT_TRUE(a->Send(reinterpret_cast<const uint8_t*>(&chunk), kFrameSize));
    uint8_t buffer[kMaxEthernetFrame];
    size_t length = 0;
    ASSERT_EQ(devices_->Receive(buffer, sizeof(buffer), &length, kLongWait), LinkReceive::Frame);
    EXPECT_EQ(FrameDestination(ParseFrame(buffer, length)), kDeviceA);

    std::thread stopper([&] { a->Interrupt(); });
    EXPECT_EQ(a->Receive(buffer, sizeof(buffer), &length, kLongWait), LinkReceive::Interrupted);
    stopper.join();
    EXPECT_FALSE(a->SetFilter("ether src " + FormatMacText(kDeviceB)));
}

TEST_F(AckRouterTest, AnAdapterThatCannotBeOpenedGivesNoHandle) {
    std::string error;
    EXPECT_EQ(router_.Open(provider_, "no-such-adapter", kDeviceA, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(router_.Open(nullptr, kSimAdapterName, kDeviceA, &error), nullptr);
}

}  // namespace
}  // namespace plindar
