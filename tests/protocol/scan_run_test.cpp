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

    EXPECT_EQ(ChooseAdapter(*manager_, "no-such0").result, AdapterChoiceResult::UnknownAdapter);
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
class DroppingLinkProvider : public CLinkProvider {
public:
    DroppingLinkProvider(std::shared_ptr<CLinkProvider> inner, uint64_t dropped)
        : inner_(std::move(inner)), dropped_(dropped) {}

    std::unique_ptr<CLinkHandle> Open(const std::string& device, const link_open_options& options,
                                      LinkOpenError* error_kind, std::string* error_text) override {
        std::unique_ptr<CLinkHandle> handle = inner_->Open(device, options, error_kind, error_text);
        return handle ? std::make_unique<DroppingHandle>(std::move(handle), dropped_) : nullptr;
    }
    bool ListCaptureDevices(std::vector<std::string>* names, std::string* error_text) override {
        return inner_->ListCaptureDevices(names, error_text);
    }
    std::vector<local_adapter_node> ListAdapters() override { return inner_->ListAdapters(); }

private:
    class DroppingHandle : public CLinkHandle {
    public:
        DroppingHandle(std::unique_ptr<CLinkHandle> inner, uint64_t dropped)
            : inner_(std::move(inner)), dropped_(dropped) {}
        bool SetFilter(const std::string& expression) override {
            return inner_->SetFilter(expression);
        }
        bool Send(const uint8_t* frame, size_t length) override {
            return inner_->Send(frame, length);
        }
        LinkReceive Receive(uint8_t* buffer, size_t capacity, size_t* length,
                            std::chrono::microseconds timeout) override {
            return inner_->Receive(buffer, capacity, length, timeout);
        }
        void Interrupt() override { inner_->Interrupt(); }
        std::string LastError() const override { return inner_->LastError(); }
        uint64_t DroppedFrames() override { return inner_->DroppedFrames() + dropped_; }

    private:
        std::unique_ptr<CLinkHandle> inner_;
        uint64_t dropped_;
    };

    std::shared_ptr<CLinkProvider> inner_;
    uint64_t dropped_;
};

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

}  // namespace
}  // namespace plindar
