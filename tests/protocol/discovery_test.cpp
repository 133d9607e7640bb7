// Discovery: listener, answer queue, manage thread, device table and store rows,
// driven over the in-process segment.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/ac_transmit_manage.h"
#include "protocol/scan_run.h"
#include "records/fixed_text.h"
#include "records/sql_management.h"
#include "sim/simulated_network.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace plindar {
namespace {

using test::WaitFor;

mac_address DeviceMac(uint8_t last) {
    return {0x02, 0x5A, 0x00, 0x00, 0x10, last};
}

// A manager over a fresh store on a simulated segment, with a raw endpoint on the
// devices' side through which a test plays whatever a device might send.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Diagnostic lines land beside the store (each case runs in its own process,
        // and this comes before anything asks for the program folder).
        setenv("PLINDAR_HOME", folder_.Path().c_str(), 1);
        store_ = std::make_unique<CSqlManagement>(folder_.Path(), nullptr, busy_timeout_);
        ASSERT_TRUE(store_->IsOpen());
        segment_ = CSimSegment::Create();
        manager_ = std::make_unique<AcTransmitManage>(store_.get(),
                                                      std::make_shared<CSimLinkProvider>(segment_));
        manager_->SetAdapterMac(kSimAdapterMac);
        manager_->SetAdapterDeviceName(kSimAdapterName);
        manager_->SetRunLogFolder(folder_.Path());
        devices_ = segment_->OpenEndpoint(SIM_STATION_DEVICES, 64 * 1024 * 1024);
        ASSERT_TRUE(manager_->Init());
    }

    void TearDown() override {
        manager_.reset();
        store_.reset();
    }

    void SendFromDevice(const transmit_frame_stu& frame, size_t length = kFrameSize) {
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&frame),
                                   reinterpret_cast<const uint8_t*>(&frame) + kFrameSize);
        bytes.resize(length, 0xEE);
        ASSERT_TRUE(devices_->Send(bytes.data(), bytes.size()));
    }

    transmit_frame_stu Answer(uint8_t last, const char* ssid2, const char* key2 = "key") {
        return BuildDiscoverAnswer(DeviceMac(last), kSimAdapterMac, {ssid2, "ssid5", key2, "key5"});
    }

    std::vector<ap_info_stu> StoredDevices() {
        std::vector<ap_info_stu> rows;
        int total = 0, ok = 0, failed = 0;
        EXPECT_TRUE(store_->QueryDevices(&rows, &total, &ok, &failed, true, SORT_BY_MAC, ""));
        return rows;
    }

    bool WaitForTable(size_t count) {
        return WaitFor([&] { return manager_->GetDeviceCount() >= count; });
    }

    test::TempFolder folder_;
    std::chrono::milliseconds busy_timeout_ = CSqlManagement::kBusyTimeout;
    std::unique_ptr<CSqlManagement> store_;
    std::shared_ptr<CSimSegment> segment_;
    std::unique_ptr<AcTransmitManage> manager_;
    std::unique_ptr<CSimEndpoint> devices_;
};

// A second answer from a listed MAC with other texts is a second device (or a
// forgery): the first answer stays listed and the MAC is reported as shared; a
// repeated identical answer is only a repeat.
TEST_F(DiscoveryTest, ADeviceAnsweringTwiceInOneScanKeepsItsFirstAnswer) {
    SendFromDevice(Answer(1, "first"));
    SendFromDevice(Answer(1, "second"));
    SendFromDevice(Answer(1, "first", "other key"));
    SendFromDevice(Answer(3, "same"));
    SendFromDevice(Answer(3, "same"));
    SendFromDevice(Answer(2, "other"));
    ASSERT_TRUE(WaitForTable(3));
    // The later answers were queued before device 2's: once device 2 is in, the
    // duplicates have been handled too.
    std::vector<ap_discover_stu> table = manager_->GetDevices();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_STREQ(table[0].mac, "02:5A:00:00:10:01");
    EXPECT_EQ(ReadFixedText(table[0].ssid2), "first");
    EXPECT_EQ(ReadFixedText(table[0].wpakey2), "key");
    std::vector<ap_info_stu> rows = StoredDevices();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ReadFixedText(rows[0].ssid2).substr(0, 5), "first");
    EXPECT_EQ(manager_->GetSharedMacs(), std::vector<std::string>{"02:5A:00:00:10:01"});
    const std::string log = test::ReadWholeFile(folder_.Path() + "Diagnostic.log");
    EXPECT_NE(log.find("two discovery answers from 02:5A:00:00:10:01"), std::string::npos) << log;

    manager_->ClearDevices();  // a new scan starts without the old doubt
    EXPECT_TRUE(manager_->GetSharedMacs().empty());
}

// The store's wait for a lock another process holds is shortened: the lock below is
// never let go while the scan writes, so the failure comes after the wait whatever
// its length, and the test need not sit out the product's.
class LockedStoreDiscoveryTest : public DiscoveryTest {
protected:
    static constexpr std::chrono::milliseconds kShortBusyTimeout{100};
    LockedStoreDiscoveryTest() { busy_timeout_ = kShortBusyTimeout; }
};

// A store another process holds locked cannot take the devices found: the scan,
// which counts the store's rows, must say so rather than list too few.
TEST_F(LockedStoreDiscoveryTest, ADeviceTheStoreCannotTakeIsAStoreFailureOfTheScan) {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(store_->GetDatabasePath().c_str(), &holder), SQLITE_OK);
    // The program may be writing at this moment: wait for it, as it will for us.
    sqlite3_busy_timeout(holder, 10000);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SendFromDevice(Answer(1, "locked out"));
    const bool failed = WaitFor([&] { return !manager_->GetScanStoreFailure().empty(); });
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(failed);
    EXPECT_EQ(manager_->GetScanStoreFailure(),
              "cannot write " + store_->GetDatabasePath() + ": database is locked");
    scan_tick_stu tick;
    tick.done = true;
    tick.store_failure = manager_->GetScanStoreFailure();
    EXPECT_NE(ScanOutcomeText(tick).find(tick.store_failure), std::string::npos);

    manager_->ClearDevices();  // the next scan starts without it
    EXPECT_EQ(manager_->GetScanStoreFailure(), "");
}

TEST_F(DiscoveryTest, AfterClearDevicesTheSameDeviceIsFoundAgainAndItsRowStartsOver) {
    SendFromDevice(Answer(7, "before"));
    ASSERT_TRUE(WaitForTable(1));
    ASSERT_TRUE(store_->SetParaStatus("02:5A:00:00:10:07", STATUS_TRANSMIT_FINISH));

    manager_->ClearDevices();
    EXPECT_EQ(manager_->GetDeviceCount(), 0u);
    SendFromDevice(Answer(7, "after"));
    ASSERT_TRUE(WaitForTable(1));
    EXPECT_EQ(ReadFixedText(manager_->GetDevices()[0].ssid2), "after");
    ASSERT_TRUE(WaitFor([&] {
        std::vector<ap_info_stu> rows = StoredDevices();
        return rows.size() == 1 && ReadFixedText(rows[0].ssid2).rfind("after", 0) == 0;
    }));
    std::vector<ap_info_stu> rows = StoredDevices();
    EXPECT_EQ(rows[0].para_status, STATUS_WAIT_OPERATE);
}

TEST_F(DiscoveryTest, ABurstOfAnswersIsMergedCompletelyInArrivalOrder) {
    constexpr int kDevices = 600;
    for (int i = 0; i < kDevices; ++i) {
        mac_address mac = {
            0x02, 0x5A, 0x01, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF)};
        // Every answer twice, as a device that repeats itself would.
        transmit_frame_stu answer = BuildDiscoverAnswer(mac, kSimAdapterMac, {"s", "s", "k", "k"});
        SendFromDevice(answer);
        SendFromDevice(answer);
    }
    ASSERT_TRUE(WaitForTable(kDevices));
    ASSERT_TRUE(WaitFor([&] { return store_->CountDevices() == kDevices; }));
    std::vector<ap_discover_stu> table = manager_->GetDevices();
    ASSERT_EQ(table.size(), static_cast<size_t>(kDevices));
    for (int i = 0; i < kDevices; ++i) {
        char expected[18];
        std::snprintf(expected, sizeof(expected), "02:5A:01:00:%02X:%02X", i >> 8, i & 0xFF);
        ASSERT_STREQ(table[i].mac, expected) << "entry " << i;
    }
}

// An answer must hold every field up to the end of the device information; a
// shorter one (a 60-byte runt among them) would list a device whose texts read
// as zeros. A longer frame is read as its first 1286 bytes.
TEST_F(DiscoveryTest, AnAnswerTooShortForTheDeviceInformationIsNotADevice) {
    const struct {
        uint8_t device;
        size_t length;
        bool listed;
    } cases[] = {
        {1, 20, false},                // ends after the code field
        {2, 60, false},                // the shortest Ethernet frame
        {3, 221, false},               // one byte of the last key missing
        {4, 222, true},                // exactly up to the end of the device information
        {5, kFrameSize, true},         // a whole frame
        {6, kMaxEthernetFrame, true},  // padded to the largest frame: the tail is ignored
    };
    for (const auto& c : cases) {
        SendFromDevice(Answer(c.device, "intact", "key-intact"), c.length);
    }
    SendFromDevice(Answer(9, "last"));
    // Answers are judged in arrival order: once the last is in, all were judged.
    ASSERT_TRUE(WaitFor([&] {
        std::vector<ap_discover_stu> table = manager_->GetDevices();
        return !table.empty() && std::string(table.back().mac) == "02:5A:00:00:10:09";
    }));
    std::vector<ap_discover_stu> table = manager_->GetDevices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        char mac[18];
        std::snprintf(mac, sizeof(mac), "02:5A:00:00:10:%02X", c.device);
        auto found = std::find_if(table.begin(), table.end(), [&](const ap_discover_stu& row) {
            return mac == std::string(row.mac);
        });
        ASSERT_EQ(found != table.end(), c.listed);
        if (c.listed) {
            EXPECT_EQ(ReadFixedText(found->ssid2), "intact");
            EXPECT_EQ(ReadFixedText(found->wpakey2), "key-intact");
            EXPECT_EQ(ReadFixedText(found->wpakey5), "key5");
        }
    }
    EXPECT_EQ(manager_->GetShortAnswerCount(), 3u);
    EXPECT_EQ(store_->CountDevices(), 4);
    const std::string log = test::ReadWholeFile(folder_.Path() + "Diagnostic.log");
    // The first of them is logged; a flood of runts would add a line per power of ten.
    EXPECT_NE(log.find("discovery answer of 20 bytes from 02:5A:00:00:10:01 ignored"),
              std::string::npos)
        << log;
}

TEST_F(DiscoveryTest, AnswersFromMacsNoDeviceCanHaveAreIgnoredAndLoggedWithinALimit) {
    const mac_address impossible[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // broadcast
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // nobody
        {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01},  // IPv4 multicast
        {0x33, 0x33, 0x00, 0x00, 0x00, 0x01},  // IPv6 multicast
        kSimAdapterMac,                        // our own frame echoed
    };
    for (const mac_address& mac : impossible) {
        SendFromDevice(BuildDiscoverAnswer(mac, kSimAdapterMac, {"s", "s", "k", "k"}));
    }
    // A flood of distinct multicast sources is logged only up to the limit.
    for (int i = 0; i < 100; ++i) {
        mac_address mac = {0x01, 0x00, 0x5E, 0x7F, 0x00, static_cast<uint8_t>(i)};
        SendFromDevice(BuildDiscoverAnswer(mac, kSimAdapterMac, {"s", "s", "k", "k"}));
    }
    // Answers are handled in arrival order, so once this one is listed every one
    // before it has been judged.
    SendFromDevice(Answer(7, "real"));
    ASSERT_TRUE(WaitForTable(1));
    std::vector<ap_discover_stu> table = manager_->GetDevices();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].mac, "02:5A:00:00:10:07");
    EXPECT_EQ(store_->CountDevices(), 1);

    const std::string log = test::ReadWholeFile(folder_.Path() + "Diagnostic.log");
    size_t lines = 0;
    for (size_t at = log.find("impossible MAC"); at != std::string::npos;
         at = log.find("impossible MAC", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 16u) << log;
    EXPECT_NE(log.find("FF:FF:FF:FF:FF:FF ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("further ones in this scan are not logged"), std::string::npos) << log;
}

TEST_F(DiscoveryTest, FramesThatAreNotAnswersGoToReportHandlingAndAddNoDevice) {
    transmit_frame_stu report = Answer(4, "x");
    WriteU16(report.type, FRAME_TYPE_ANTITHEFT);
    WriteU16(report.code, CODE_ANTITHEFT_OK);
    SendFromDevice(report);
    transmit_frame_stu request_echo = Answer(5, "x");
    WriteU16(request_echo.code, CODE_DISCOVER_REQ);  // type 0 but not an answer
    SendFromDevice(request_echo);
    ASSERT_TRUE(WaitFor([&] { return manager_->GetReportFrameCount() == 2; }));
    // A real answer afterwards proves the listener went on.
    SendFromDevice(Answer(6, "real"));
    ASSERT_TRUE(WaitForTable(1));
    EXPECT_STREQ(manager_->GetDevices()[0].mac, "02:5A:00:00:10:06");
}

// Nor the acknowledgements of transfer chunks, which a discovery answer resembles
// but for its type: they belong to the transfers' own receive path.
TEST_F(DiscoveryTest, TheListenerHearsOnlyProtocolFramesAddressedToTheAdapter) {
    transmit_frame_stu elsewhere =
        BuildDiscoverAnswer(DeviceMac(1), {0x02, 0, 0, 0, 0, 0x99}, {"a", "b", "c", "d"});
    SendFromDevice(elsewhere);
    transmit_frame_stu other_protocol = Answer(2, "ipv4?");
    WriteU16(other_protocol.ether_type, 0x0800);
    SendFromDevice(other_protocol);
    for (uint16_t type : {FRAME_TYPE_PARA, FRAME_TYPE_LOGO, FRAME_TYPE_ANTITHEFT}) {
        transmit_frame_stu chunk_ack = Answer(4, "ack");
        WriteU16(chunk_ack.type, type);
        WriteU16(chunk_ack.sequence, 7);
        SendFromDevice(chunk_ack);
    }
    SendFromDevice(Answer(3, "mine"));
    ASSERT_TRUE(WaitForTable(1));
    std::vector<ap_discover_stu> table = manager_->GetDevices();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].mac, "02:5A:00:00:10:03");
    EXPECT_EQ(manager_->GetReportFrameCount(), 0u);
}

TEST_F(DiscoveryTest, ASecondInitReplacesTheThreadsAndClosesTheOldHandle) {
    size_t endpoints = segment_->EndpointCount();  // the listener's and the devices'
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(manager_->Init());
        EXPECT_EQ(segment_->EndpointCount(), endpoints) << "round " << round;
    }
    SendFromDevice(Answer(9, "after-reinit"));
    ASSERT_TRUE(WaitForTable(1));
    manager_->StopThreads();
    EXPECT_EQ(segment_->EndpointCount(), endpoints - 1);
}

TEST_F(DiscoveryTest, AnAdapterThatCannotBeOpenedFindsNothingAndSendsNothing) {
    manager_->SetAdapterDeviceName("no-such-adapter");
    EXPECT_FALSE(manager_->Init());
    EXPECT_FALSE(manager_->IsListening());
    EXPECT_FALSE(manager_->SendDiscover());
    EXPECT_EQ(segment_->FramesTransmitted(), 0u);
}

// A scan against the device model: every device found once with its own texts.
TEST(DiscoveryWithDevices, EveryVirtualDeviceIsFoundWithItsTexts) {
    test::TempFolder folder;
    CSqlManagement store(folder.Path(), nullptr);
    sim_device_options options;
    options.count = 40;
    options.duplicate_answers = 1;
    options.fill_fields = true;  // every text fills its field, unterminated
    CSimulatedNetwork network(options);
    std::string error;
    ASSERT_TRUE(network.Start(&error)) << error;
    AcTransmitManage manager(&store, network.Provider());
    manager.SetAdapterMac(kSimAdapterMac);
    manager.SetAdapterDeviceName(kSimAdapterName);
    ASSERT_TRUE(manager.Init());
    ASSERT_TRUE(manager.SendDiscover());
    ASSERT_TRUE(WaitFor([&] { return store.CountDevices() == 40; }));

    std::vector<ap_discover_stu> table = manager.GetDevices();
    ASSERT_EQ(table.size(), 40u);
    const std::vector<sim_device>& devices = network.Devices().Devices();
    for (const sim_device& device : devices) {
        auto found = std::find_if(table.begin(), table.end(), [&](const ap_discover_stu& entry) {
            return FormatMacText(device.mac) == entry.mac;
        });
        ASSERT_NE(found, table.end()) << FormatMacText(device.mac);
        EXPECT_EQ(ReadFixedText(found->ssid2), device.ssid2);
        EXPECT_EQ(ReadFixedText(found->ssid5), device.ssid5);
        EXPECT_EQ(ReadFixedText(found->wpakey2), device.wpakey2);
        EXPECT_EQ(ReadFixedText(found->wpakey5), device.wpakey5);
    }
    // The store keeps what fits its columns: 33 characters of an SSID, 64 of a key.
    ap_info_stu row{};
    ASSERT_TRUE(store.GetDeviceByMac(FormatMacText(devices[0].mac), &row));
    EXPECT_EQ(ReadFixedText(row.ssid2), devices[0].ssid2.substr(0, 33));
    EXPECT_EQ(ReadFixedText(row.wpakey5), devices[0].wpakey5.substr(0, 64));
}

// A link whose receive always fails, counting how often it is asked.
class CFailingHandle : public CLinkHandle {
public:
    explicit CFailingHandle(std::atomic<int>* calls) : calls_(calls) {}
    bool SetFilter(const std::string&) override { return true; }
    bool Send(const uint8_t*, size_t) override { return true; }
    LinkReceive Receive(uint8_t*, size_t, size_t*, std::chrono::microseconds) override {
        calls_->fetch_add(1);
        return interrupted_.load() ? LinkReceive::Interrupted : LinkReceive::Error;
    }
    void Interrupt() override { interrupted_ = true; }
    void Wake() override {}
    std::string LastError() const override { return "link down"; }

private:
    std::atomic<int>* calls_;
    std::atomic<bool> interrupted_{false};
};

class CFailingProvider : public CLinkProvider {
public:
    std::unique_ptr<CLinkHandle> Open(const std::string&, const link_open_options&, LinkOpenError*,
                                      std::string*) override {
        return std::make_unique<CFailingHandle>(&calls);
    }
    bool ListCaptureDevices(std::vector<std::string>*, std::string*) override { return false; }
    std::vector<local_adapter_node> ListAdapters() override { return {}; }
    std::atomic<int> calls{0};
};

TEST(DiscoveryListener, AFailingReceiveBacksOffInsteadOfSpinning) {
    auto provider = std::make_shared<CFailingProvider>();
    AcTransmitManage manager(nullptr, provider);
    ASSERT_TRUE(manager.Init());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    manager.StopThreads();
    // A spinning listener makes millions of calls in a second; one that backs off
    // makes a handful. Slowness can only lower the count.
    EXPECT_GE(provider->calls.load(), 1);
    EXPECT_LE(provider->calls.load(), 20);
}

}  // namespace
}  // namespace plindar
