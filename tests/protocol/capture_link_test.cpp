// The capturing link on the simulated segment: every frame on the wire recorded
// once and whole, in wire order, from however many threads; a capture file that
// fails is said once and the link keeps working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/capture_filter.h"
#include "protocol/capture_link.h"
#include "protocol/frame_format.h"
#include "sim/simulated_network.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

// Upper bound on how long ReceiveFrames keeps trying.
constexpr std::chrono::seconds kPatience{5};

// One capture record: its time in seconds, as a fraction, and its bytes.
struct recorded_frame {
    double time = 0;
    std::vector<uint8_t> bytes;
};

// Reads a capture file back with libpcap's offline reader. It checks that the link type is
// Ethernet and that every record holds its whole frame (caplen equals len). If the file cannot be
// opened, it records a failure and returns no frames.
std::vector<recorded_frame> ReadCapture(const std::string& path) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* file = pcap_open_offline(path.c_str(), error);
    EXPECT_NE(file, nullptr) << error;
    std::vector<recorded_frame> frames;
    if (file == nullptr) {
        return frames;
    }
    EXPECT_EQ(pcap_datalink(file), DLT_EN10MB);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(file, &header, &data) == 1) {
        EXPECT_EQ(header->caplen, header->len);
        // Seconds plus microseconds scaled by 1e6 gives one comparable number for the ordering
        // checks.
        frames.push_back({header->ts.tv_sec + header->ts.tv_usec / 1e6,
                          std::vector<uint8_t>(data, data + header->caplen)});
    }
    pcap_close(file);
    return frames;
}

// Frames of the protocol that `handle` receives until `count` arrived or time is up.
size_t ReceiveFrames(CLinkHandle* handle, size_t count) {
    // Polls in 100 ms waits and counts only Frame results, so timeouts just loop. It stops at
    // `count` or once the deadline has passed, which can be up to one wait later.
    uint8_t buffer[kMaxEthernetFrame];
    size_t received = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (received < count && std::chrono::steady_clock::now() < deadline) {
        size_t length = 0;
        if (handle->Receive(buffer, sizeof(buffer), &length, std::chrono::milliseconds(100)) ==
            LinkReceive::Frame) {
            ++received;
        }
    }
    return received;
}

class CaptureLinkTest : public ::testing::Test {
protected:
    // Starts a simulated segment with `count` devices on the given clock, the real one by default.
    // It must run before StartCapture, which wraps the network's provider.
    void StartDevices(uint32_t count, std::shared_ptr<const CClock> clock = RealClock()) {
        sim_device_options devices;
        devices.count = count;
        network_ = std::make_unique<CSimulatedNetwork>(devices, std::move(clock));
        std::string error;
        ASSERT_TRUE(network_->Start(&error)) << error;
    }
    // Every text the capture file reports goes into `said_`. Here the wrapped provider and the
    // file are shared by every handle opened afterwards.
    void StartCapture(const std::string& path) {
        std::string error;
        file_ = CCaptureFile::Create(
            path, [this](const std::string& text) { said_.push_back(text); }, &error);
        ASSERT_TRUE(file_) << error;
        link_ = std::make_shared<CCaptureLinkProvider>(network_->Provider(), file_);
    }
    // Opens the simulated adapter with default options and applies `filter`, recording a failure
    // if either step fails.
    std::unique_ptr<CLinkHandle> Open(const std::string& filter) {
        std::string error;
        std::unique_ptr<CLinkHandle> handle =
            link_->Open(kSimAdapterName, link_open_options{}, nullptr, &error);
        EXPECT_TRUE(handle) << error;
        if (handle) {
            EXPECT_TRUE(handle->SetFilter(filter)) << handle->LastError();
        }
        return handle;
    }
    // Stops the capture link before the network. Tests already call link_->Stop() before reading
    // their file, so this second Stop must be harmless.
    void TearDown() override {
        if (link_) {
            link_->Stop();
        }
        if (network_) {
            network_->Stop();
        }
    }

    test::TempFolder folder_;
    std::unique_ptr<CSimulatedNetwork> network_;
    std::shared_ptr<CCaptureFile> file_;
    std::shared_ptr<CCaptureLinkProvider> link_;
    std::vector<std::string> said_;
};

TEST_F(CaptureLinkTest, EachFrameOnTheWireIsRecordedOnceAfterTheFrameItAnswers) {
    StartDevices(3);
    const std::string path = folder_.Path() + "run.pcap";
    StartCapture(path);
    // Two of the run's own handles receive every answer, as the listener and the
    // workers' receive path both see acknowledgements.
    std::unique_ptr<CLinkHandle> listener = Open(AdapterDestinationFilter(kSimAdapterMac));
    // Both handles receive all three acknowledgements, yet the file must hold each of them only
    // once.
    std::unique_ptr<CLinkHandle> workers = Open(ProtocolFilter());
    ASSERT_TRUE(listener && workers);
    const transmit_frame_stu request = BuildDiscoverRequest(kSimAdapterMac);
    ASSERT_TRUE(listener->Send(reinterpret_cast<const uint8_t*>(&request), kFrameSize));
    ASSERT_EQ(ReceiveFrames(listener.get(), 3), 3u);
    ASSERT_EQ(ReceiveFrames(workers.get(), 3), 3u);
    // Stopped before reading, so the file is complete.
    link_->Stop();

    const std::vector<recorded_frame> frames = ReadCapture(path);
    // The one request plus three answers, one from each device.
    ASSERT_EQ(frames.size(), 4u);
    ASSERT_EQ(frames[0].bytes.size(), kFrameSize);
    EXPECT_EQ(std::memcmp(frames[0].bytes.data(), &request, kFrameSize), 0);
    std::vector<mac_address> answered;
    for (size_t i = 1; i < frames.size(); ++i) {
        const transmit_frame_stu answer =
            ParseFrame(frames[i].bytes.data(), frames[i].bytes.size());
        EXPECT_EQ(ReadU16(answer.code), CODE_ACK);
        EXPECT_EQ(FrameDestination(answer), kSimAdapterMac);
        // Record times never go backwards.
        EXPECT_GE(frames[i].time, frames[i - 1].time);
        answered.push_back(FrameSource(answer));
    }
    std::sort(answered.begin(), answered.end());
    // After sorting, unique leaves nothing out, so each device answered exactly once.
    EXPECT_EQ(std::unique(answered.begin(), answered.end()), answered.end());
    EXPECT_TRUE(said_.empty());
}

TEST_F(CaptureLinkTest, FramesSentFromManyThreadsAreEachRecordedOnceAndWhole) {
    StartDevices(1);
    const std::string path = folder_.Path() + "senders.pcap";
    StartCapture(path);
    // 4 senders times 200 frames gives 800 distinct (sender, sequence) pairs to find in the file.
    constexpr uint16_t kSenders = 4;
    constexpr uint16_t kFramesEach = 200;
    // No device has this MAC, so the segment stays quiet but for the senders.
    const mac_address nobody = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    std::vector<std::thread> senders;
    std::atomic<int> failed_sends{0};
    for (uint16_t sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            // Each thread opens its own handle, and NoFrameFilter keeps it from receiving
            // anything.
            std::unique_ptr<CLinkHandle> handle = Open(NoFrameFilter());
            if (!handle) {
                failed_sends += kFramesEach;
                return;
            }
            for (uint16_t sequence = 1; sequence <= kFramesEach; ++sequence) {
                transmit_frame_stu frame{};
                SetFrameHeader(&frame, nobody, kSimAdapterMac);
                // The type field carries the sender's index. The payload is filled with the low
                // byte of the sequence, so a record spliced from two frames fails the
                // all-same-byte check.
                WriteU16(frame.type, sender);
                WriteU16(frame.sequence, sequence);
                std::memset(frame.data, static_cast<int>(sequence & 0xFF), sizeof(frame.data));
                if (!handle->Send(reinterpret_cast<const uint8_t*>(&frame), kFrameSize)) {
                    ++failed_sends;
                }
            }
            // A frame the link refuses never reached the wire and is not recorded.
            std::vector<uint8_t> oversized(kMaxEthernetFrame + 1, 0xEE);
            // One byte over the largest frame is refused, and the size check when reading confirms
            // it was not recorded.
            EXPECT_FALSE(handle->Send(oversized.data(), oversized.size()));
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    ASSERT_EQ(failed_sends.load(), 0);
    link_->Stop();

    // Counts copies per (sender, sequence). A size of 800 with every count at 1 means no frame was
    // lost or duplicated.
    std::map<std::pair<uint16_t, uint16_t>, int> seen;
    for (const recorded_frame& recorded : ReadCapture(path)) {
        ASSERT_EQ(recorded.bytes.size(), kFrameSize);
        const transmit_frame_stu frame = ParseFrame(recorded.bytes.data(), recorded.bytes.size());
        const uint16_t sequence = ReadU16(frame.sequence);
        ASSERT_TRUE(std::all_of(std::begin(frame.data), std::end(frame.data), [&](uint8_t byte) {
            return byte == (sequence & 0xFF);
        })) << "a record mixed with another";
        ++seen[{ReadU16(frame.type), sequence}];
    }
    EXPECT_EQ(seen.size(), size_t{kSenders} * kFramesEach);
    for (const auto& [key, copies] : seen) {
        EXPECT_EQ(copies, 1) << "sender " << key.first << " frame " << key.second;
    }
}

TEST_F(CaptureLinkTest, AFailingCaptureIsSaidOnceAndTheLinkKeepsSending) {
    StartDevices(2);
    // A pipe whose reader goes away: what a live Wireshark closed mid-run looks like.
    const std::string path = folder_.Path() + "live";
    // The FIFO is created with owner-only permissions.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A non-blocking read end opens at once. It has to exist while StartCapture opens the FIFO for
    // writing.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    StartCapture(path);
    // With the reader gone, the capture file's writes to the FIFO now fail with a broken pipe.
    close(reader);

    std::unique_ptr<CLinkHandle> listener = Open(AdapterDestinationFilter(kSimAdapterMac));
    ASSERT_TRUE(listener);
    const transmit_frame_stu request = BuildDiscoverRequest(kSimAdapterMac);
    constexpr size_t kRequests = 10;
    for (size_t i = 0; i < kRequests; ++i) {
        ASSERT_TRUE(listener->Send(reinterpret_cast<const uint8_t*>(&request), kFrameSize));
    }
    // Two devices answer each of the ten requests, so all 20 answers arrive even though the
    // capture is failing.
    EXPECT_EQ(ReceiveFrames(listener.get(), 2 * kRequests), 2 * kRequests);
    link_->Stop();

    // Many writes fail, but exactly one message is reported, naming the path and the system error
    // text.
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_NE(said_[0].find("cannot write the capture file " + path + ": Broken pipe"),
              std::string::npos)
        << said_[0];
}

// A run recorded to a capture keeps the timing of the link under it: a simulated
// segment's faster clock still sets the engine's periods.
TEST_F(CaptureLinkTest, TheRunKeepsTheClockOfTheWrappedLink) {
    // A clock ten times faster than real time. The capture provider must hand back that same clock
    // object, compared by pointer.
    StartDevices(1, MakeFastClock(10));
    StartCapture(folder_.Path() + "fast.pcap");
    EXPECT_EQ(link_->Clock(), network_->Clock());
    EXPECT_NE(link_->Clock(), RealClock());
}

TEST(CaptureFile, ANewFileIsTheOwnersAloneAndAMissingFolderIsNamed) {
    test::TempFolder folder;
    std::string error;
    const std::string path = folder.Path() + "run.pcap";
    // A null message sink is allowed here.
    ASSERT_TRUE(CCaptureFile::Create(path, nullptr, &error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A fresh file holds only its header, so it reads back as zero frames.
    EXPECT_TRUE(ReadCapture(path).empty());

    const std::string missing = folder.Path() + "gone/run.pcap";
    EXPECT_FALSE(CCaptureFile::Create(missing, nullptr, &error));
    // The error names the full path and the system's text for a missing folder.
    EXPECT_EQ(error, "cannot write the capture file " + missing + ": No such file or directory");
    // A disk that cannot take even the file's header.
    EXPECT_FALSE(CCaptureFile::Create("/dev/full", nullptr, &error));
    // /dev/full opens but refuses writes, so Create fails while writing the header, before any
    // frame.
    EXPECT_EQ(error, "cannot write the capture file /dev/full: No space left on device");
}

}  // namespace
}  // namespace plindar
