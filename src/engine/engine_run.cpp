// Building and tearing down the engine's objects for one run.
#include "engine/engine_run.h"

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "content/apply_run.h"
#include "engine/resource_seed.h"
#include "protocol/ac_transmit_manage.h"
#include "protocol/capture_file.h"
#include "protocol/capture_link.h"
#include "protocol/pcap_link.h"
#include "protocol/run_receipt.h"
#include "records/program_folder.h"
#include "sim/simulated_network.h"

namespace plindar {

namespace {

// How long the end of the program waits for the workers of a run it cuts short to
// stop, so that the receipt says what each device reached; they stop at their next
// step, well within it.
constexpr std::chrono::milliseconds kStopWait{3000};

// What an installed program copies into the user's data folder on first use: the
// files the program itself changes. Setting.ini is read from there only when the
// user has copied it in to change it.
const char* const kUserEditedResources[] = {"IniTemplate"};

sim_device_options SimDeviceOptions(const run_options_stu& options) {
    sim_device_options devices;
    devices.count = options.simulate_count;
    const sim_options_stu& sim = options.sim;
    devices.seed = sim.seed;
    devices.receive_loss = sim.loss;
    devices.send_loss = sim.loss;
    devices.fail_para = sim.fail_config;
    devices.fail_logo = sim.fail_logo;
    devices.silent = sim.silent;
    devices.lock_code = sim.lock_code;
    devices.apply_delay = std::chrono::milliseconds(sim.apply_delay_ms);
    // With loss a report can vanish like any frame; devices repeat it so that a
    // lossy demonstration still shows every outcome.
    devices.report_copies = sim.loss > 0 ? 3 : 1;
    return devices;
}

}  // namespace

void SeedProgramFolder(const std::string& shipped, const std::string& folder,
                       std::vector<std::string>* problems) {
    std::error_code same_error;
    if (std::filesystem::equivalent(shipped, folder, same_error)) {
        return;
    }
    SeedResources(shipped, folder + "/",
                  std::vector<std::string>(kShippedResources.begin(), kShippedResources.end()),
                  problems);
}

void SeedUserDataFolder(const program_folders_stu& folders, std::vector<std::string>* problems) {
    SeedResources(
        folders.shipped, folders.program,
        std::vector<std::string>(std::begin(kUserEditedResources), std::end(kUserEditedResources)),
        problems);
}

void NameProgramFolder(const std::string& home) {
    if (!home.empty()) {
        setenv("PLINDAR_HOME", home.c_str(), 1);
    }
}

std::string UseProgramFolder(const std::string& home, std::vector<std::string>* problems) {
    NameProgramFolder(home);
    const program_folders_stu& folders = GetProgramFolders();
    std::error_code ignored;
    switch (folders.layout) {
        case FolderLayout::kHome:
            // Fails, changing nothing, where a file or an unreadable folder is in
            // the way; the check below names it.
            std::filesystem::create_directories(folders.program, ignored);
            break;
        case FolderLayout::kInstalled:
            // Private to the user: the results and logs are nobody else's business.
            if (std::filesystem::create_directories(folders.program, ignored)) {
                std::filesystem::permissions(folders.program, std::filesystem::perms::owner_all,
                                             ignored);
            }
            break;
        case FolderLayout::kStaged:
            break;
    }
    // Whatever chose the folder (--home, PLINDAR_HOME, where the program lies), a
    // folder that cannot hold the store and the logs is named now, not as a
    // store, template or log that fails later. Named as given, without the slash
    // the folder rule adds, which would turn "is not a folder" into a stat error.
    std::string named = folders.program;
    if (named.size() > 1 && named.back() == '/') {
        named.pop_back();
    }
    if (std::string refused = CheckProgramFolder(named); !refused.empty()) {
        return refused;
    }
    switch (folders.layout) {
        case FolderLayout::kHome:
            SeedProgramFolder(folders.shipped, folders.program, problems);
            break;
        case FolderLayout::kInstalled:
            SeedUserDataFolder(folders, problems);
            break;
        case FolderLayout::kStaged:
            break;
    }
    return {};
}

CEngineRun::CEngineRun() = default;

CEngineRun::~CEngineRun() {
    Stop();
}

bool CEngineRun::OpenCapture(const std::string& path, operator_message_fn sink,
                             std::string* error) {
    capture_file_ = CCaptureFile::Create(path, std::move(sink), error);
    return capture_file_ != nullptr;
}

bool CEngineRun::Start(const run_options_stu& options, const operator_message_fn& store_sink,
                       operator_message_fn manager_sink, std::string* error) {
    if (options.simulate) {
        simulation_ = std::make_unique<CSimulatedNetwork>(
            SimDeviceOptions(options),
            options.sim.clock_rate > 1.0 ? MakeFastClock(options.sim.clock_rate) : RealClock());
        if (!simulation_->Start(error)) {
            simulation_.reset();
            return false;
        }
        link_ = simulation_->Provider();
    } else {
        link_ = std::make_shared<CPcapLinkProvider>();
    }
    if (capture_file_) {
        // Below everything that opens the link, so every frame of the run passes it.
        capture_link_ = std::make_shared<CCaptureLinkProvider>(link_, capture_file_);
        link_ = capture_link_;
    }
    store_ = &CSqlManagement::CreateInstance(GetProgramFolder(), store_sink);
    manager_ = &AcTransmitManage::GetInstance();
    manager_->SetLinkProvider(link_);
    manager_->SetMessageSink(std::move(manager_sink));
    manager_->SetScanLimit(std::chrono::seconds(options.scan_limit_seconds));
    apply_run_ = std::make_unique<CApplyRun>(*manager_, *store_, GetProgramFolder());
    return true;
}

void CEngineRun::Stop() {
    if (manager_ != nullptr && store_ != nullptr) {
        // A run cut short by the end of the program still gets its receipt, with
        // its unfinished devices marked stopped; a run whose front end already
        // wrote one keeps that one.
        std::string ignored;
        if (apply_run_ && apply_run_->RunNumber() != 0) {
            apply_run_->Interrupt(kStopWait);
            apply_run_->WriteReceipt(&ignored);
        } else {
            manager_->GetTransmitWorkers().StopAll();
            WriteRunReceipt(*manager_, *store_, GetProgramFolder(), &ignored);
        }
    }
    apply_run_.reset();
    if (manager_ != nullptr) {
        AcTransmitManage::ReleaseInstance();
        manager_ = nullptr;
    }
    if (store_ != nullptr) {
        CSqlManagement::ReleaseInstance();
        store_ = nullptr;
    }
    // Once nothing sends any more; what the devices still say is not the run's.
    if (capture_link_) {
        capture_link_->Stop();
        capture_link_.reset();
    }
    if (capture_file_) {
        capture_file_->Close();
        capture_file_.reset();
    }
    if (simulation_) {
        simulation_->Stop();
        simulation_.reset();
    }
    link_.reset();
}

}  // namespace plindar
