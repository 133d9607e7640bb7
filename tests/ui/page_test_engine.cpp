// The page tests' engine.
#include "ui/page_test_engine.h"

#include "app/application_app.h"
#include "protocol/adapter_choice.h"
#include "protocol/scan_run.h"
#include "records/program_folder.h"
#include "support/wait_for.h"

namespace plindar::test {

namespace {

sim_device_options Count(uint32_t count) {
    sim_device_options devices;
    devices.count = count;
    return devices;
}

}  // namespace

CPageTestEngine::CPageTestEngine(uint32_t device_count) : CPageTestEngine(Count(device_count)) {}

CPageTestEngine::CPageTestEngine(const sim_device_options& devices,
                                 std::shared_ptr<const CClock> clock)
    : device_count_(devices.count) {
    network_ = std::make_unique<CSimulatedNetwork>(devices, std::move(clock));
    std::string error;
    network_->Start(&error);
    store_ = std::make_unique<CSqlManagement>(folder_.Path(), nullptr);
    manager_ = std::make_unique<AcTransmitManage>(store_.get(), network_->Provider());
    manager_->SetRunLogFolder(folder_.Path());
    // Receipts go where the window's would: the program folder.
    apply_run_ = std::make_unique<CApplyRun>(*manager_, *store_, GetProgramFolder());
    if (CApplicationApp* app = CApplicationApp::GetApp()) {
        app->transmit_manager = manager_.get();
        app->results_store = store_.get();
        app->apply_run = apply_run_.get();
    }
}

CPageTestEngine::~CPageTestEngine() {
    follow_timer_.reset();
    if (CApplicationApp* app = CApplicationApp::GetApp()) {
        app->transmit_manager = nullptr;
        app->results_store = nullptr;
        app->apply_run = nullptr;
    }
    apply_run_.reset();
    manager_.reset();
    store_.reset();
    network_->Stop();
}

antitheft_values AntiTheftValues(const std::string& lock_code) {
    antitheft_values values;
    values.lock_code = values.confirm_lock_code = lock_code;
    values.ac_name = "AC-01";
    return values;
}

void CPageTestEngine::SetReportWait(std::chrono::seconds wait) {
    apply_run_ = std::make_unique<CApplyRun>(*manager_, *store_, GetProgramFolder(), wait);
    if (CApplicationApp* app = CApplicationApp::GetApp()) {
        app->apply_run = apply_run_.get();
    }
}

void CPageTestEngine::FollowRuns() {
    constexpr std::chrono::milliseconds kFollowPeriod{50};
    follow_timer_ = std::make_unique<QTimer>();
    QObject::connect(follow_timer_.get(), &QTimer::timeout, [this] { apply_run_->Tick(); });
    follow_timer_->start(kFollowPeriod);
}

bool CPageTestEngine::ScanNow() {
    if (ChooseAdapter(*manager_, kSimAdapterName).result != AdapterChoiceResult::Ok) {
        return false;
    }
    CScanRun scan(*manager_, *store_);
    return scan.Start() &&
           WaitFor([&] { return store_->CountDevices() == static_cast<int>(device_count_); });
}

}  // namespace plindar::test
