// The page tests' engine.
#include "ui/page_test_engine.h"

#include "protocol/adapter_choice.h"
#include "protocol/scan_run.h"
#include "records/program_folder.h"
#include "support/wait_for.h"
#include "ui/ui_test_support.h"

namespace plindar::test {

namespace {

// Only the count is set; every other option keeps its default.
sim_device_options Count(uint32_t count) {
    sim_device_options devices;
    devices.count = count;
    return devices;
}

}  // namespace

CPageTestEngine::CPageTestEngine(uint32_t device_count) : CPageTestEngine(Count(device_count)) {}

// The network is started before the manager takes its provider; the database and run logs live in
// this engine's own folder.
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
}

// The timer goes first so no Tick reaches a destroyed apply run; the apply run goes before the
// manager and store it holds references to, and the network is stopped last.
CPageTestEngine::~CPageTestEngine() {
    follow_timer_.reset();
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

// Replaces the apply run and destroys the old one, so this must be called before Services hands
// out its pointer.
void CPageTestEngine::SetReportWait(std::chrono::seconds wait) {
    apply_run_ = std::make_unique<CApplyRun>(*manager_, *store_, GetProgramFolder(), wait);
}

// The returned pointers stay owned by this engine and are valid only while it lives.
page_services_stu CPageTestEngine::Services(const std::string& program_folder) const {
    page_services_stu services = StagedServices(program_folder);
    services.store = store_.get();
    services.transmit_manager = manager_.get();
    services.apply_run = apply_run_.get();
    return services;
}

page_services_stu CPageTestEngine::Services() const {
    return Services(StageFolder());
}

void CPageTestEngine::FollowRuns() {
    constexpr std::chrono::milliseconds kFollowPeriod{50};
    follow_timer_ = std::make_unique<QTimer>();
    // Ticks come only while a Qt event loop runs; calling this again replaces the timer.
    QObject::connect(follow_timer_.get(), &QTimer::timeout, [this] { apply_run_->Tick(); });
    follow_timer_->start(kFollowPeriod);
}

bool CPageTestEngine::ScanNow() {
    if (ChooseAdapter(*manager_, kSimAdapterName).result != AdapterChoiceResult::Ok) {
        return false;
    }
    CScanRun scan(*manager_, *store_);
    // The scan must start and then fill the store with exactly device_count_ devices within
    // WaitFor's limit; choosing the simulated adapter comes first, and if it fails no scan starts.
    return scan.Start() &&
           WaitFor([&] { return store_->CountDevices() == static_cast<int>(device_count_); });
}

}  // namespace plindar::test
