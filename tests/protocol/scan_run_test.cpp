// Choosing the adapter and running a scan tick by tick, on a simulated segment.
#include "protocol/scan_run.h"

#include <gtest/gtest.h>

#include "protocol/ac_transmit_manage.h"
#include "protocol/adapter_choice.h"
#include "records/fixed_text.h"
#include "records/sql_management.h"
#include "sim/simulated_network.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "wrapped_link.h"

namespace plindar {
namespace {

constexpr uint32_t kDevices = 12;

class ScanRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_device_options devices;
        devices.count = kDevices;
        network_ = std::make_unique<CSimulatedNetwork>(devices);
        std::string error;
        ASSERT_TRUE(network_->Start(&error)) << error;
        store_ = std::make_unique<CSqlManagement>(folder_.Path(), nullptr);
        manager_ = std::make_unique<AcTransmitManage>(store_.get(), network_->Provider());
        manager_->SetRunLogFolder(folder_.Path());
    }

    void TearDown() override {
        manager_.reset();
        store_.reset();
        network_->Stop();
    }

    test::TempFolder folder_;
    std::unique_ptr<CSimulatedNetwork> network_;
    std::unique_ptr<CSqlManagement> store_;
    std::unique_ptr<AcTransmitManage> manager_;
};

TEST_F(ScanRunTest, ChoosingAnAdapterMakesItTheOneInUse) {
    adapter_choice_stu choice = ChooseAdapter(*manager_, kSimAdapterName);
    ASSERT_EQ(choice.result, AdapterChoiceResult::Ok);
    EXPECT_EQ(choice.adapter_text, FormatAdapterText(choice.adapter));
    EXPECT_EQ(choice.device_name, manager_->GetAdapterDeviceName());
    EXPECT_EQ(manager_->GetAdapterMac(), kSimAdapterMac);

    EXPECT_EQ(ChooseAdapter(*manager_, "no-such0").result, AdapterChoiceResult::NoSuchInterface);
    // A refused choice leaves the adapter in use alone.
    EXPECT_EQ(manager_->GetAdapterMac(), kSimAdapterMac);
}

TEST_F(ScanRunTest, StartEmptiesTheStoreAndTicksEndTheScanOnceTheCountSettles) {
    ap_discover_stu stale{};
    WriteFixedText(stale.mac, "02:00:00:00:00:99");
    ASSERT_TRUE(store_->InsertDevice(stale));
    ASSERT_EQ(ChooseAdapter(*manager_, kSimAdapterName).result, AdapterChoiceResult::Ok);

    CScanRun scan(*manager_, *store_);
    ASSERT_TRUE(scan.Start());
    ASSERT_TRUE(test::WaitFor([&] { return store_->CountDevices() == int(kDevices); }));
    std::vector<ap_info_stu> rows;
    int total = 0, successes = 0, failures = 0;
    ASSERT_TRUE(store_->QueryDevices(&rows, &total, &successes, &failures, true, SORT_BY_MAC, ""));
    for (const ap_info_stu& row : rows) {
        EXPECT_NE(ReadFixedText(row.mac), "02:00:00:00:00:99");
    }

    // With the count steady the fourth check ends the scan, and not before.
    for (int tick = 1; tick < CScanCompletion::kSettleTicks; ++tick) {
        scan_tick_stu step = scan.Tick();
        EXPECT_EQ(step.device_count, int(kDevices));
        EXPECT_FALSE(step.done) << "tick " << tick;
    }
    EXPECT_TRUE(scan.Tick().done);
}

TEST_F(ScanRunTest, StartFailsWhenTheAdapterCannotBeListenedOn) {
    manager_->SetAdapterDeviceName("no-such0");
    CScanRun scan(*manager_, *store_);
    EXPECT_FALSE(scan.Start());
}

// The simulated segment's handles, reporting a fixed number of frames their
// capture threw away, as a kernel buffer that overflowed during a scan would.
class CDroppingHandle : public test::CWrappedLinkHandle {
public:
    CDroppingHandle(std::unique_ptr<CLinkHandle> inner, uint64_t dropped)
        : CWrappedLinkHandle(std::move(inner)), dropped_(dropped) {}
    uint64_t DroppedFrames() override { return Inner().DroppedFrames() + dropped_; }

private:
    uint64_t dropped_;
};
using DroppingLinkProvider = test::CWrappedLinkProvider<CDroppingHandle, uint64_t>;

TEST_F(ScanRunTest, AScanSaysHowManyFramesItsCaptureLost) {
    for (uint64_t dropped : {uint64_t{0}, uint64_t{7}}) {
        AcTransmitManage manager(
            store_.get(), std::make_shared<DroppingLinkProvider>(network_->Provider(), dropped));
        manager.SetRunLogFolder(folder_.Path());
        ASSERT_EQ(ChooseAdapter(manager, kSimAdapterName).result, AdapterChoiceResult::Ok);
        CScanRun scan(manager, *store_);
        ASSERT_TRUE(scan.Start());
        ASSERT_TRUE(test::WaitFor([&] { return store_->CountDevices() == int(kDevices); }));
        // The listener reads the count when it has nothing to receive.
        ASSERT_TRUE(test::WaitFor([&] { return manager.GetListenerDroppedFrames() == dropped; }));
        scan_tick_stu step;
        do {
            step = scan.Tick();
        } while (!step.done);
        EXPECT_EQ(step.lost_frames, dropped);
    }
}

// A segment where a new device answers between every two checks would keep a
// scan going for ever: it ends at the manager's limit and says so, with how many
// answered, and a scan that settles in time is not cut.
TEST_F(ScanRunTest, AScanEndsAtItsLimitWhileDevicesKeepComingAndSaysSo) {
    ASSERT_EQ(ChooseAdapter(*manager_, kSimAdapterName).result, AdapterChoiceResult::Ok);
    std::unique_ptr<CSimEndpoint> newcomer =
        network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 1 << 20);
    manager_->SetScanLimit(std::chrono::seconds(9));
    CScanRun scan(*manager_, *store_);
    ASSERT_TRUE(scan.Start());
    ASSERT_TRUE(test::WaitFor([&] { return store_->CountDevices() == int(kDevices); }));
    scan_tick_stu tick;
    for (uint8_t n = 1; !tick.done; ++n) {
        ASSERT_LE(n, 9) << "the scan went past its limit";
        transmit_frame_stu answer = BuildDiscoverAnswer({0x02, 0x7E, 0, 0, 0, n}, kSimAdapterMac,
                                                        {"late", "late", "k", "k"});
        ASSERT_TRUE(newcomer->Send(reinterpret_cast<const uint8_t*>(&answer), kFrameSize));
        ASSERT_TRUE(test::WaitFor([&] { return store_->CountDevices() == int(kDevices + n); }));
        tick = scan.Tick();
    }
    EXPECT_TRUE(tick.cut);
    EXPECT_EQ(tick.limit_seconds, 9);
    EXPECT_EQ(tick.device_count, int(kDevices) + 9);
    const std::string said = ScanOutcomeText(tick);
    EXPECT_NE(said.find("limit of 9 seconds"), std::string::npos) << said;
    EXPECT_NE(said.find("21 devices answered"), std::string::npos) << said;

    CScanRun settled(*manager_, *store_);
    ASSERT_TRUE(settled.Start());
    tick = {};
    for (int n = 0; n < 9 && !tick.done; ++n) {
        tick = settled.Tick();
    }
    EXPECT_TRUE(tick.done);
    EXPECT_FALSE(tick.cut);
    EXPECT_EQ(ScanOutcomeText(tick), "");
}

// The scan is timed on the clock of the segment it runs on: a front end's timer
// between ticks follows it, so a fast simulated segment settles a scan sooner.
TEST(ScanRunClock, TicksAreDueOnTheClockOfTheSegmentScanned) {
    const struct {
        double rate;
        std::chrono::milliseconds real_tick;
    } cases[] = {{1, std::chrono::milliseconds(1000)}, {10, std::chrono::milliseconds(100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        sim_device_options devices;
        devices.count = 2;
        CSimulatedNetwork network(devices, c.rate > 1 ? MakeFastClock(c.rate) : RealClock());
        test::TempFolder folder;
        CSqlManagement store(folder.Path(), nullptr);
        AcTransmitManage manager(&store, network.Provider());
        CScanRun scan(manager, store);
        EXPECT_EQ(scan.Clock().Rate(), c.rate);
        EXPECT_EQ(manager.GetClock()->Rate(), c.rate);
        EXPECT_EQ(scan.RealTickInterval(), c.real_tick);
    }
}

}  // namespace
}  // namespace plindar
