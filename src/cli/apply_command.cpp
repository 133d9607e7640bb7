// The apply commands: antitheft, send-logo and send-config.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <thread>

#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "cli/device_selection.h"
#include "cli/output_paths.h"
#include "content/antitheft_command.h"
#include "content/apply_jobs.h"
#include "content/apply_run.h"
#include "protocol/run_receipt.h"
#include "protocol/transfer_progress.h"
#include "records/device_operation.h"
#include "records/fixed_text.h"
#include "records/program_folder.h"
#include "records/receipt.h"
#include "records/write_failures.h"

namespace plindar {

namespace {

// Lines of transfer progress on a pipe come at most this often.
constexpr std::chrono::seconds kResultPoll{1};
constexpr std::chrono::milliseconds kProgressRedraw{200};

// Texts for a run device's result, indexed by the code Result() returns: 0 success, 1 failed, 2 in
// progress, 3 not started.
const char* const kResultTexts[] = {"success", "failed", "in progress", "not started"};

const char* ResultText(int result) {
    // Any code outside 0..3, such as -1 or 4, reads as "unknown" rather than indexing past the
    // table.
    return result >= 0 && result <= 3 ? kResultTexts[result] : "unknown";
}

// The job kind each apply command's workers run.
TransmitJobKind JobKindOf(const std::string& command) {
    // Only "antitheft" and "send-logo" are named here; every other command that reaches this,
    // send-config among them, maps to JOB_PARA.
    if (command == "antitheft")
        return JOB_ANTITHEFT;
    return command == "send-logo" ? JOB_LOGO : JOB_PARA;
}

// Options left out become empty strings, so the anti-theft checks see "" rather than a missing
// value; enable is the inverse of --disable.
antitheft_values AntiTheftValuesOf(const cli_options& options) {
    antitheft_values values;
    values.lock_code = options.lock_code.value_or("");
    values.confirm_lock_code = options.confirm_lock_code.value_or("");
    values.enable = !options.disable;
    values.ac_name = options.ac_name.value_or("");
    values.primary_dns = options.dns1.value_or("");
    values.secondary_dns = options.dns2.value_or("");
    return values;
}

// Checks what can be checked before the scan, so bad input costs no waiting.
int ValidateInput(const cli_options& options, std::vector<std::string>* listed_macs) {
    // For antitheft the limits are checked only when the input check passed, so only the first
    // failing check's message is printed.
    if (options.command == "antitheft") {
        antitheft_values values = AntiTheftValuesOf(options);
        antitheft_check check = ValidateAntiTheftInput(values);
        if (check.ok) {
            check = CheckAntiTheftLimits(values);
        }
        if (!check.ok) {
            std::cerr << check.message << "\n";
            return EXIT_BAD_USAGE;
        }
    } else if (std::string refused = CheckFileToSend(options.file, JobKindOf(options.command));
               !refused.empty()) {
        std::cerr << "plindar-cli: " << TerminalSafe(refused) << "\n";
        return EXIT_BAD_USAGE;
    }
    // The first status that is not EXIT_OK is returned. The device list is parsed last, so a bad
    // file or bad outputs are reported before a bad MAC text.
    if (int apart = CheckOutputsAreNotInputs(options); apart != EXIT_OK) {
        return apart;
    }
    return ParseDeviceList(options.devices, listed_macs);
}

// Bytes the devices of the current run have acknowledged, all together.
uint64_t AcknowledgedBytes(const CTransferProgressBoard& board) {
    // A run device that has no entry on the board yet (Read returns false) adds nothing to the
    // sum.
    uint64_t bytes = 0;
    for (const std::string& mac : board.Run().devices) {
        transfer_progress_stu progress;
        if (board.Read(mac, &progress)) {
            bytes += progress.bytes;
        }
    }
    return bytes;
}

// Picks the largest unit the count reaches, with one decimal: 1023 gives "1023 bytes", 1536 gives
// "1.5 KiB", 1048576 gives "1.0 MiB".
std::string ByteCountText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = 1024 * kKiB;
    char text[32];
    if (bytes >= kMiB) {
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / kMiB);
    } else if (bytes >= kKiB) {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / kKiB);
    } else {
        std::snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

// Says each record of the run that could not be written, once, as soon as it is
// known. True when the results store is among them: the run then ends, since
// the statuses it shows are no longer what the devices did.
bool ReportWriteFailures(cli_session* session) {
    const CWriteFailures& failures =
        session->manager->GetTransmitWorkers().Progress().WriteFailures();
    // Since(n) yields only the failures after the first n, and the counter advances by what was
    // printed, so each failure is said once however often this is called.
    std::vector<write_failure_stu> fresh = failures.Since(session->write_failures_shown);
    session->write_failures_shown += fresh.size();
    for (const write_failure_stu& failure : fresh) {
        // On a terminal the leading newline breaks off the progress bar that FollowRun redraws in
        // place with \r.
        std::cerr << (isatty(STDERR_FILENO) ? "\n" : "")
                  << "plindar-cli: " << TerminalSafe(DescribeWriteFailure(failure)) << "\n";
    }
    const std::string& store = session->store->GetDatabasePath();
    // The whole list is searched, not only the fresh failures, so once the store has failed every
    // later call returns true.
    for (const write_failure_stu& failure : failures.List()) {
        if (failure.path == store) {
            return true;
        }
    }
    return false;
}

// ReportWriteFailures, and once a store write failed, that the run ends for it.
bool StoreCannotBeWritten(cli_session* session) {
    if (!ReportWriteFailures(session)) {
        return false;
    }
    // run_end_said keeps this line to once per session, although FollowRun calls this on every
    // tick.
    if (!session->run_end_said) {
        std::cerr << "plindar-cli: the run ends: the results store cannot be written\n";
        session->run_end_said = true;
    }
    return true;
}

// Writes the run's receipt (and the copy --receipt asks for); the receipt's path,
// or empty when it could not be written, which is said on stderr.
std::string FinishReceipt(cli_session* session, bool* record_failed) {
    std::string error;
    const CWriteFailures& failures =
        session->manager->GetTransmitWorkers().Progress().WriteFailures();
    // Counting failures before and after tells whether WriteReceipt recorded its own failure; only
    // when it did not is the error text printed here, so no failure is reported twice.
    const size_t failures_before = failures.Count();
    std::string path = session->engine.ApplyRun()->WriteReceipt(&error);
    if (path.empty()) {
        // A receipt file that could not be written is named with the run's other
        // write failures; anything else is said here.
        if (failures.Count() == failures_before) {
            std::cerr << "plindar-cli: no receipt: " << TerminalSafe(error) << "\n";
        }
        *record_failed = true;
        return path;
    }
    const std::string& copy = session->options.receipt;
    // A failed --receipt copy marks the record failed but still returns the receipt's path, which
    // was written.
    if (!copy.empty() && !CopyReceiptFile(path, copy, &error)) {
        std::cerr << "plindar-cli: --receipt: " << TerminalSafe(error) << "\n";
        *record_failed = true;
    }
    return path;
}

// Every stored device, sorted by MAC; the three counts QueryDevices fills are dropped.
std::vector<ap_info_stu> StoredDevices(CSqlManagement& store) {
    std::vector<ap_info_stu> rows;
    int total = 0, ok = 0, failed = 0;
    store.QueryDevices(&rows, &total, &ok, &failed, true, SORT_BY_MAC, "");
    return rows;
}

}  // namespace

// Builds one column per operation of the job, in the order OperationsOfJob gives them;
// status_field is a pointer to a member of ap_info_stu that PrintOutcome reads with
// row.*column.status.
std::vector<operation_column> ColumnsOfJob(int32_t kind) {
    // The table's and the JSON's names of each operation, indexed by DeviceOperation.
    struct column_names {
        const char* title;
        const char* json_name;
    };
    constexpr column_names kNames[] = {
        {"Configuration", "config"}, {"Logo", "logo"}, {"Anti-theft", "antitheft"}};
    // Adding a DeviceOperation without adding its names here stops the build.
    static_assert(std::size(kNames) == std::size(kDeviceOperations));
    const job_operations_stu operations = OperationsOfJob(kind);
    std::vector<operation_column> columns;
    for (size_t i = 0; i < operations.count; ++i) {
        const DeviceOperation operation = operations.list[i];
        columns.push_back({kNames[operation].title, kNames[operation].json_name,
                           OperationOf(operation).status_field});
    }
    return columns;
}

int ParseDeviceList(const std::string& devices, std::vector<std::string>* macs) {
    // "all" leaves `macs` empty and succeeds; SelectDevices then takes every device the scan
    // found.
    if (devices == "all") {
        return EXIT_OK;
    }
    if (IsReceiptSelection(devices)) {
        return ReadReceiptSelection(devices.substr(std::strlen(kReceiptSelectionPrefix)), macs);
    }
    if (devices.starts_with(kListFileSelectionPrefix)) {
        return ReadListFileSelection(devices.substr(std::strlen(kListFileSelectionPrefix)), macs);
    }
    size_t start = 0;
    // Splits on commas: for "A,B" the first pass takes A and moves start past the comma; the
    // second finds no comma, takes B to the end and stops. The first text that does not parse ends
    // the whole list with EXIT_BAD_USAGE.
    while (start <= devices.size()) {
        size_t comma = devices.find(',', start);
        std::string item =
            devices.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        mac_address mac;
        if (!ParseMacText(item, &mac)) {
            std::cerr << "plindar-cli: '" << TerminalSafe(item)
                      << "' is not a MAC address (write it as 02:5A:00:00:00:01)\n";
            return EXIT_BAD_USAGE;
        }
        // Duplicates are compared in FormatMacText's form, so two spellings of one address keep
        // only the first, and the order given is kept.
        std::string text = FormatMacText(mac);
        if (std::find(macs->begin(), macs->end(), text) == macs->end()) {
            macs->push_back(text);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return EXIT_OK;
}

bool NothingLeftToSend(const std::string& devices, const std::vector<std::string>& listed) {
    // Only a failed:RECEIPT selection that yielded no devices counts as nothing to send; the
    // command then ends with EXIT_OK before any scan.
    if (!IsReceiptSelection(devices) || !listed.empty()) {
        return false;
    }
    std::cout << "Every device of "
              << TerminalSafe(devices.substr(std::strlen(kReceiptSelectionPrefix)))
              << " succeeded; nothing to send.\n";
    return true;
}

int SelectDevices(cli_session* session, const std::vector<std::string>& listed,
                  std::vector<std::string>* macs) {
    std::vector<std::string> found;
    for (const ap_info_stu& row : StoredDevices(*session->store)) {
        found.push_back(ReadFixedText(row.mac));
    }
    // With "all" the selection is every scanned device in MAC order; otherwise it is the listed
    // order, and the first listed MAC the scan did not find ends the command.
    if (session->options.devices == "all") {
        *macs = found;
    } else {
        for (const std::string& mac : listed) {
            if (std::find(found.begin(), found.end(), mac) == found.end()) {
                std::cerr << "plindar-cli: device " << mac << " was not found by the scan on "
                          << TerminalSafe(session->adapter_text) << "\n";
                return EXIT_BAD_USAGE;
            }
        }
        *macs = listed;
    }
    // An empty selection is a failure of the run (EXIT_FAILED), not bad usage.
    if (macs->empty()) {
        std::cerr << "plindar-cli: no device found on " << TerminalSafe(session->adapter_text)
                  << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

// How long a signal or a store that cannot be written gives the workers to stop
// before the run is ended where it stands.
constexpr std::chrono::milliseconds kStopWait{3000};

// One line of how the run stands: transfers ended, reports awaited, bytes.
std::string RunProgressLine(const CApplyRun& run, const CTransferProgressBoard& board,
                            size_t* transferred) {
    const std::vector<run_device_stu>& devices = run.Devices();
    size_t awaiting = 0;
    *transferred = 0;
    for (const run_device_stu& device : devices) {
        *transferred += device.state != RunDeviceState::Transferring;
        awaiting += device.state == RunDeviceState::AwaitingReport;
    }
    return std::to_string(*transferred) + "/" + std::to_string(devices.size()) +
           " devices transferred, " + std::to_string(awaiting) + " awaiting a report, " +
           ByteCountText(AcknowledgedBytes(board)) + " acknowledged";
}

void FollowRun(cli_session* session) {
    CApplyRun& run = *session->engine.ApplyRun();
    const CTransferProgressBoard& board = session->manager->GetTransmitWorkers().Progress();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    std::string last_line;
    // Starting one poll interval in the past lets the first line on a pipe print at once.
    auto last_shown = std::chrono::steady_clock::now() - kResultPoll;
    for (;;) {
        const bool ended = run.Tick();
        size_t transferred = 0;
        const std::string line = RunProgressLine(run, board, &transferred);
        const auto now = std::chrono::steady_clock::now();
        if (terminal) {
            constexpr size_t kBarWidth = 30;
            const size_t total = run.Devices().size();
            // With no devices the bar is drawn full rather than dividing by zero; with 3 of 5
            // transferred, 3 * 30 / 5 fills 18 of 30 cells.
            const size_t filled = total ? transferred * kBarWidth / total : kBarWidth;
            // Blanks at the end wipe what a longer previous line left.
            std::fprintf(stderr, "\r[%s%s] %s   ", std::string(filled, '#').c_str(),
                         std::string(kBarWidth - filled, '.').c_str(), line.c_str());
        } else if (line != last_line && (now - last_shown >= kResultPoll || ended)) {
            std::fprintf(stderr, "%s\n", line.c_str());
            last_line = line;
            last_shown = now;
        }
        // Looked at before the end: the last worker's failed status write and its
        // end come together, and the run still ends for the store.
        if (StoreCannotBeWritten(session) || session->stop_signals.Received() != 0) {
            // Workers stop at their next step; every device not settled by then
            // is failed as stopped, and no report is waited for.
            run.Interrupt(kStopWait);
            break;
        }
        // Tick's result is taken before the stop checks, so a run that ended and failed its store
        // on the same tick is still interrupted.
        if (ended) {
            break;
        }
        // A tick of the segment's clock: shorter in real time on a faster segment.
        session->stop_signals.WaitFor(run.RealTickInterval());
    }
    if (terminal) {
        // Ends the bar's line so the table printed next starts on a fresh line.
        std::fprintf(stderr, "\n");
    }
}

int PrintOutcome(cli_session* session, const std::vector<operation_column>& columns) {
    CSqlManagement& store = *session->store;
    const CApplyRun& run = *session->engine.ApplyRun();
    bool record_failed = false;
    // The receipt is written before anything is printed, so its path can appear in both the table
    // output and the JSON.
    const std::string receipt = FinishReceipt(session, &record_failed);
    const CTransferProgressBoard& board = session->manager->GetTransmitWorkers().Progress();
    std::map<std::string, ap_info_stu> rows;
    // Store rows keyed by MAC. rows[mac] below inserts a default-constructed row for a run device
    // the store lacks, instead of failing.
    for (const ap_info_stu& row : StoredDevices(store)) {
        rows[ReadFixedText(row.mac)] = row;
    }
    // The receipt's own rows, so the figures printed are the ones it holds.
    std::map<std::string, receipt_row> reached;
    for (receipt_row& row : GatherReceiptRows(board, store)) {
        reached[row.mac] = std::move(row);
    }
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> header = {"MAC"};
    for (const operation_column& column : columns) {
        header.emplace_back(column.title);
    }
    header.insert(header.end(), {"Result", "Reason", "Transfers", "Bytes"});
    table.push_back(header);
    // The table and the JSON are built in the same pass, and only one of them is printed.
    std::string json = "{\"command\": " + JsonString(session->options.command) + ", \"devices\": [";
    const std::vector<run_device_stu>& devices = run.Devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string& mac = devices[i].mac;
        const ap_info_stu& row = rows[mac];
        const int result = devices[i].Result();
        std::vector<std::string> line = {mac};
        json += std::string(i ? ",\n  " : "\n  ") + "{\"mac\": " + JsonString(mac);
        for (const operation_column& column : columns) {
            int status = row.*column.status;
            line.push_back(std::to_string(status) + " " + GetStatusText(status));
            json += ", \"" + std::string(column.json_name) +
                    "\": {\"code\": " + std::to_string(status) +
                    ", \"text\": " + JsonString(GetStatusText(status)) + "}";
        }
        const receipt_row& device = reached[mac];
        const std::string result_text = ResultText(result);
        const std::string reason =
            RunReasonText(devices[i].reason, run.ReportWait(), ReasonLanguage::English);
        line.insert(line.end(), {result_text, reason, std::to_string(device.transfers),
                                 std::to_string(device.bytes)});
        json += ", \"transfers\": " + std::to_string(device.transfers) +
                ", \"bytes\": " + std::to_string(device.bytes) +
                ", \"retransmissions\": " + std::to_string(device.retransmissions) +
                ", \"transfer_result\": " + JsonString(device.transfer_result);
        json += ", \"result\": " + std::to_string(result) +
                ", \"result_text\": " + JsonString(result_text) +
                ", \"reason\": " + JsonString(reason) + "}";
        table.push_back(line);
    }
    const run_counts_stu counts = run.Counts();
    // JSON's "failed" also counts devices still under way, so succeeded plus failed equals total;
    // devices.empty() only decides the newline before the closing bracket.
    json +=
        std::string(devices.empty() ? "" : "\n") + "], \"total\": " + std::to_string(counts.total) +
        ", \"succeeded\": " + std::to_string(counts.succeeded) +
        ", \"failed\": " + std::to_string(counts.failed + counts.under_way) +
        ", \"receipt\": " + (receipt.empty() ? std::string("null") : JsonString(receipt)) + "}\n";
    if (session->options.json) {
        std::cout << json;
    } else {
        std::cout << FormatTable(table) << counts.succeeded << " of " << counts.total
                  << (counts.total == 1 ? " device" : " devices") << " succeeded.\n";
        if (!receipt.empty()) {
            std::cout << "Receipt: " << TerminalSafe(receipt) << "\n";
        }
    }
    // Whatever the devices did, records that could not be written come first:
    // the operator must not trust the files of this run.
    ReportWriteFailures(session);
    // A record that could not be written outranks what the devices did: EXIT_RECORD_FAILED even
    // when every device succeeded.
    if (session->write_failures_shown > 0 || record_failed) {
        return EXIT_RECORD_FAILED;
    }
    return counts.succeeded == counts.total ? EXIT_OK : EXIT_FAILED;
}

int RunApplyCommand(cli_session* session) {
    const cli_options& options = session->options;
    std::vector<std::string> macs;
    // Everything checkable without the segment is checked first, then the "nothing left" case, and
    // only then the scan.
    if (int valid = ValidateInput(options, &macs); valid != EXIT_OK) {
        return valid;
    }
    if (NothingLeftToSend(options.devices, macs)) {
        return EXIT_OK;
    }
    if (int scanned = ScanForDevices(session); scanned != EXIT_OK) {
        return scanned;
    }
    // SelectDevices overwrites `macs`, so the parsed list is copied first.
    std::vector<std::string> listed = macs;
    if (int selected = SelectDevices(session, listed, &macs); selected != EXIT_OK) {
        return selected;
    }

    CApplyRun& run = *session->engine.ApplyRun();
    apply_start start;
    if (options.command == "antitheft") {
        start = run.StartAntiTheft(macs, AntiTheftValuesOf(options));
    } else if (JobKindOf(options.command) == JOB_LOGO) {
        // StartFiles takes the logo as its first file and the configuration as its second; the
        // other is passed empty.
        start = run.StartFiles(macs, JOB_LOGO, options.file, "");
    } else {
        start = run.StartFiles(macs, JOB_PARA, "", options.file);
    }
    if (!start.ok) {
        std::cerr << start.message << "\n";
        return EXIT_BAD_USAGE;
    }
    // Devices whose worker did not start are named, but the run goes on with the others.
    for (const std::string& mac : start.not_started) {
        std::cerr << "plindar-cli: could not start a worker for " << mac << "\n";
    }
    FollowRun(session);
    return PrintOutcome(session, ColumnsOfJob(JobKindOf(options.command)));
}

}  // namespace plindar
