// What one run of plindar-cli works with: the engine's objects (link, the two
// singletons and, with --simulate, the simulated segment) and the adapter in use.
#pragma once

#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_signals.h"
#include "engine/engine_run.h"
#include "protocol/ac_transmit_manage.h"
#include "protocol/adapter_lock.h"
#include "protocol/scan_run.h"
#include "records/sql_management.h"

namespace plindar {

struct cli_session {
    cli_options options;
    CEngineRun engine;
    AcTransmitManage* manager = nullptr;
    CSqlManagement* store = nullptr;
    adapter_info_stu adapter{};
    std::string adapter_text;         // "description (mac)" of the adapter in use
    CCliSignals stop_signals;         // SIGINT and SIGTERM end the waits of the run
    scan_tick_stu last_scan;          // how the last scan ended
    size_t write_failures_shown = 0;  // of the current run's, on stderr already
    bool run_end_said = false;        // that the run ends for a store it cannot write
    // Held once the adapter is prepared, until the program ends: another scan or
    // run on the same segment is refused.
    CAdapterLock adapter_lock;
};

// Chooses the adapter of --adapter or the simulated one, maps it to its capture
// device and proves the device can be opened, so that a scan never runs blind.
// Prints what to do and returns EXIT_BAD_USAGE when it cannot.
int PrepareAdapter(cli_session* session);

// Scans the segment as the adapter page does; the devices found are in the store.
// A signal ends the scan with its exit status.
int ScanForDevices(cli_session* session);

int RunAdaptersCommand(cli_session* session);
int RunScanCommand(cli_session* session);
// antitheft, send-logo and send-config.
int RunApplyCommand(cli_session* session);
int RunTemplateCommand(cli_session* session);
// sheet, check and customize.
int RunCustomizeCommand(cli_session* session);
// verify: the devices' reported SSIDs and keys against a customize receipt's files.
int RunVerifyCommand(cli_session* session);

// Shared by the apply commands.

// One operation column of the final table.
struct operation_column {
    const char* title;
    const char* json_name;
    int32_t ap_info_stu::*status;
};
// The columns of the operations a job of `kind` runs, in the order they are sent.
std::vector<operation_column> ColumnsOfJob(int32_t kind);

// The MACs the command names: every device found for "all", else the listed ones,
// each of which the scan must have found (a message and EXIT_BAD_USAGE if not).
int SelectDevices(cli_session* session, const std::vector<std::string>& listed,
                  std::vector<std::string>* macs);
// Parses --devices (unless "all") into MAC texts; EXIT_BAD_USAGE on a bad one.
// "failed:RECEIPT" gives the devices that did not succeed in that receipt and
// "@FILE" the MACs listed in the file.
int ParseDeviceList(const std::string& devices, std::vector<std::string>* macs);
// True, with a line saying so, when a receipt's devices all succeeded: a retry
// then has nothing to do and is not an error.
bool NothingLeftToSend(const std::string& devices, const std::vector<std::string>& listed);
// Ticks the apply run just started until every device has settled, showing its
// progress on stderr. SIGINT, SIGTERM or a results store that cannot be written
// end it where it stands: the transfers are told to stop and joined, and there is
// no wait for reports.
void FollowRun(cli_session* session);
// The run's table (or JSON) from its fold, its receipt, and the exit status.
int PrintOutcome(cli_session* session, const std::vector<operation_column>& columns);

}  // namespace plindar
