// The engine's objects for one run of a front end, built in one place: the link
// provider, the results store, the transmit manager and, with --simulate, the
// simulated segment. Each front end's main owns one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/run_options.h"
#include "protocol/link.h"
#include "records/sql_management.h"

namespace plindar {

class AcTransmitManage;
class CApplyRun;
class CCaptureFile;
class CCaptureLinkProvider;
class CSimulatedNetwork;

struct program_folders_stu;

// Copies the shipped resources that `folder` lacks (or holds empty or unreadable)
// from `shipped`, each file whole or not at all; good files already there are
// kept, so an operator's own settings and templates survive. What could not be
// copied or repaired is added to `problems`.
void SeedProgramFolder(const std::string& shipped, const std::string& folder,
                       std::vector<std::string>* problems);

// An installed program's data folder gets the files the program edits (the
// template file) on first use; the rest is read where it was installed.
void SeedUserDataFolder(const program_folders_stu& folders, std::vector<std::string>* problems);

// Makes `home` the program folder (PLINDAR_HOME) when it is not empty, then makes
// the program folder ready: a named one (--home or PLINDAR_HOME) created and
// seeded with every shipped resource, an
// installed program's data folder created and given the files the user edits.
// Only a folder that is not there yet is created. Returns why the folder cannot
// serve (CheckProgramFolder's text), whatever chose it, and then seeds nothing;
// empty when it is ready. Resources that could not be copied or repaired, and a
// broken templates file, are added to `problems` (for the operator; the folder
// still serves). Must run before anything else asks for the program folder.
[[nodiscard]] std::string UseProgramFolder(const std::string& home,
                                           std::vector<std::string>* problems);

// Makes `home` (from --home; empty for none) the folder the program folder rule
// picks, as PLINDAR_HOME would. The rule is applied once per process, at the first
// question for the program folder, and a diagnostic line (Qt's start-up messages
// among them) asks it: so a front end calls this first thing, before any of them.
void NameProgramFolder(const std::string& home);

class CEngineRun {
public:
    CEngineRun();
    ~CEngineRun();  // Stop()
    CEngineRun(const CEngineRun&) = delete;
    CEngineRun& operator=(const CEngineRun&) = delete;

    // Makes the capture file of --capture before anything runs (false with the
    // reason when it cannot be made); Start then records the run's frames in it.
    // A write that fails later is said once through `sink`, and the run goes on.
    bool OpenCapture(const std::string& path, operator_message_fn sink, std::string* error);

    // Starts the simulated devices when asked for (false with the reason when they
    // cannot run), then makes the store in the program folder with `store_sink`
    // for its messages and the manager over the chosen link, with `manager_sink`.
    bool Start(const run_options_stu& options, const operator_message_fn& store_sink,
               operator_message_fn manager_sink, std::string* error);

    // Shutdown in order: the apply run under way ended where it stands and its
    // receipt written, every worker and the manager's threads told to stop and
    // joined, then the store they write to, then the capture, then the simulated
    // devices. Safe to call twice.
    void Stop();

    AcTransmitManage* Manager() const { return manager_; }
    CSqlManagement* Store() const { return store_; }
    // The front end's apply runs, over the manager and the store; null before Start.
    CApplyRun* ApplyRun() const { return apply_run_.get(); }
    const std::shared_ptr<CLinkProvider>& Link() const { return link_; }
    CSimulatedNetwork* Simulation() const { return simulation_.get(); }

private:
    std::unique_ptr<CSimulatedNetwork> simulation_;
    std::shared_ptr<CCaptureFile> capture_file_;
    std::shared_ptr<CCaptureLinkProvider> capture_link_;
    std::shared_ptr<CLinkProvider> link_;
    AcTransmitManage* manager_ = nullptr;
    CSqlManagement* store_ = nullptr;
    std::unique_ptr<CApplyRun> apply_run_;
};

}  // namespace plindar
