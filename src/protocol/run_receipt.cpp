// Gathering and writing an apply run's receipt.
#include "protocol/run_receipt.h"

#include "protocol/ac_transmit_manage.h"
#include "protocol/transfer_progress.h"
#include "protocol/transmit_job.h"
#include "records/device_operation.h"
#include "records/device_result.h"
#include "records/diagnostic_log.h"
#include "records/sql_management.h"
#include "records/text_trim.h"

namespace plindar {

namespace {

// Only Succeeded, Failed and NotStarted have their own receipt text; every other state, Running
// and Stopped included, falls to the default branch and reads as stopped.
const char* TransferResultText(WorkerState state) {
    switch (state) {
        case WorkerState::Succeeded:
            return kTransferSuccess;
        case WorkerState::Failed:
            return kTransferFail;
        case WorkerState::NotStarted:
            return kTransferNotStarted;
        default:
            // Told to stop, or the run was ended while the worker still ran.
            return kTransferStopped;
    }
}

// The separator goes before every item except the first, so one item stands bare. The sent-file
// name and hash lists are appended with the same `first` flag, so their entries stay paired by
// position.
void Append(std::string* list, const std::string& item, bool first) {
    if (!first) {
        *list += kReceiptListSeparator;
    }
    *list += item;
}

// The cause alone of a write error that names the file ("cannot write 'P': C").
std::string CauseOf(const std::string& error, const std::string& path) {
    // Example: for path P, the error "cannot write 'P': no space" gives "no space". An error with
    // any other wording is returned whole.
    const std::string prefix = "cannot write '" + path + "': ";
    return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

// The run's count of repeated reports per device and operation, which report
// handling only samples while they come.
void LogRepeatedReports(const CTransferProgressBoard& board, const transmit_run_stu& run) {
    // The job kind decides which operations' repeat counters are read. A device with no registered
    // worker has no counters and is skipped.
    const job_operations_stu operations = OperationsOfJob(run.job_kind);
    for (const std::string& mac : run.devices) {
        std::shared_ptr<const CTransferProgress> worker = board.Find(mac);
        if (!worker) {
            continue;
        }
        for (size_t i = 0; i < operations.count; ++i) {
            const DeviceOperation operation = operations.list[i];
            // Only non-zero counts produce a line, so a run without repeats adds nothing to the
            // diagnostic log.
            if (uint64_t repeats = worker->Reports().Repeats(operation); repeats > 0) {
                WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO,
                                 "%s: %llu repeated reports of frame type %u ignored in this run",
                                 mac.c_str(), static_cast<unsigned long long>(repeats),
                                 static_cast<unsigned>(OperationOf(operation).frame_type));
            }
        }
    }
}

}  // namespace

std::vector<receipt_row> GatherReceiptRows(const CTransferProgressBoard& board,
                                           CSqlManagement& store) {
    // The run is copied once under the board's lock, so every row is built from one device list
    // and one set of settings.
    const transmit_run_stu run = board.Run();
    // The store's status columns the job's transfers write, in transfer order.
    const job_operations_stu operations = OperationsOfJob(run.job_kind);
    std::vector<receipt_row> rows;
    rows.reserve(run.devices.size());
    for (const std::string& mac : run.devices) {
        receipt_row row;
        row.mac = mac;
        row.operation = run.operation;
        // The anti-theft columns are filled only when the run carried those settings; otherwise
        // they stay empty.
        if (run.antitheft) {
            row.antitheft_enable = run.antitheft_enable ? "1" : "0";
            row.ac_name = run.ac_name;
            row.dns1 = run.dns1;
            row.dns2 = run.dns2;
        }
        // A device with no registered worker still gets a row, filled from a default-constructed
        // progress and with no sent files.
        transfer_progress_stu progress;
        std::shared_ptr<const CTransferProgress> worker = board.Find(mac);
        if (worker) {
            progress = worker->Snapshot();
            bool first = true;
            for (const sent_file_stu& file : worker->SentFiles()) {
                Append(&row.sent_files, file.name, first);
                Append(&row.sent_sha256, file.sha256, first);
                first = false;
            }
        }
        // A worker that never recorded a start time (zero) takes the run's start time. The end
        // time has no such fallback.
        row.start_time = FormatReceiptTime(progress.started != 0 ? progress.started : run.started);
        row.end_time = FormatReceiptTime(progress.ended);
        row.transfers = progress.transfers_done;
        row.bytes = progress.bytes;
        row.retransmissions = progress.retransmissions;
        row.transfer_result = TransferResultText(progress.state);
        bool first = true;
        for (size_t i = 0; i < operations.count; ++i) {
            const DeviceOperation operation = operations.list[i];
            int code = 0;
            std::string text;
            // Only operations that have a stored status add an entry. Code and text share `first`,
            // so the two lists stay paired; a device with no stored statuses leaves both empty.
            if (store.GetOperationStatus(mac, operation, &code, &text)) {
                Append(&row.status_code, std::to_string(code), first);
                Append(&row.status_text, std::string(TrimBlanks(text)), first);
                first = false;
            }
        }
        // Any overall result other than RESULT_SUCCESS is written as failed. A fold passed to
        // WriteRunReceipt may still change it.
        row.result = store.GetOverallResult(mac) == RESULT_SUCCESS ? kResultSuccess : kResultFailed;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string WriteRunReceipt(AcTransmitManage& manager, CSqlManagement& store,
                            const std::string& program_folder, std::string* error,
                            const receipt_fold_fn& fold) {
    CTransferProgressBoard& board = manager.GetTransmitWorkers().Progress();
    const uint64_t run_number = board.RunNumber();
    // Only one caller per run number wins the claim. Any other caller returns the path the winner
    // stored. That path is empty while the winner is still writing, or after its write failed, and
    // only then is `error` set. A failed write is not tried again for that run.
    if (!board.ClaimReceipt(run_number)) {
        std::string written = board.ReceiptPath();
        if (written.empty()) {
            *error = run_number == 0 ? "no apply run has started" : "the receipt was not written";
        }
        return written;
    }
    const transmit_run_stu run = board.Run();
    // Only the claimer gets here, so each run's repeats are logged once.
    LogRepeatedReports(board, run);
    // Two runs of one operation started within the same second each keep their receipt.
    std::string path;
    const std::string wanted = program_folder + ReceiptRelativePath(run.started, run.operation);
    std::vector<receipt_row> rows = GatherReceiptRows(board, store);
    if (fold) {
        fold(&rows);
    }
    // The failure is recorded under the wanted path with just its cause. The caller receives an
    // empty path, and `error` keeps the full message.
    if (!WriteNewFileWhole(wanted, FormatReceipt(rows), &path, error)) {
        board.WriteFailures().Add(wanted, CauseOf(*error, wanted));
        return {};
    }
    // The board keeps the path only if it is still on this run, but this caller returns it either
    // way.
    board.SetReceiptPath(run_number, path);
    return path;
}

}  // namespace plindar
