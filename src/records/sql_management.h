// CSqlManagement, the device results store: one row per discovered device with its
// three operation statuses, in a SQLite file that lives for one run of the program.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "records/device_result.h"
#include "records/discover_record.h"

struct sqlite3;

namespace plindar {

// Shows one message to the operator (the front end decides how).
using operator_message_fn = std::function<void(const std::string& text)>;

// The two columns of one operation's status: its code and its text.
struct status_columns_stu {
    const char* code;
    const char* text;
};

// One transfer's outcome on its way to the store, written together with others.
struct transmit_status_stu {
    DeviceOperation operation = OPERATION_PARA;
    std::string mac;
    int status = 0;
    bool written = false;  // set by SetTransmitStatuses: the row took the status
};

class CSqlManagement {
public:
    // How long a statement waits for a file another process holds locked before it
    // fails as "database is locked". Only another process could hold the file, so
    // waiting outlasts a short hold rather than failing at once.
    static constexpr std::chrono::milliseconds kBusyTimeout{2000};
    // The wait of FoldResults, a run's poll, which is asked again at the next tick:
    // the store is held while a statement waits, so a long wait there would keep
    // the engine's status writes waiting behind it (and every transfer with them).
    static constexpr std::chrono::milliseconds kPollBusyTimeout{100};

    // The database file "data.mdb" in `folder` (which ends with a slash). Any file
    // left there is deleted first; the file is deleted again on destruction. When
    // the database cannot be opened, `on_open_failure` receives the translated
    // message once and every operation returns false or its neutral value. The
    // callback runs during construction and must not call back into the store.
    // `busy_timeout` is the product's wait; a test of a lock that is never let go
    // gives a shorter one so it does not sit out the product's.
    CSqlManagement(const std::string& folder, const operator_message_fn& on_open_failure,
                   std::chrono::milliseconds busy_timeout = kBusyTimeout);
    ~CSqlManagement();
    CSqlManagement(const CSqlManagement&) = delete;
    CSqlManagement& operator=(const CSqlManagement&) = delete;

    // The process-wide store. CreateInstance makes it in a chosen folder with the
    // front end's message sink; GetInstance creates it in the program folder
    // (messages to the diagnostic log) if nobody did. ReleaseInstance destroys it
    // at shutdown, after the transmit manager. CreateInstance returns the existing
    // store unchanged when there already is one.
    static CSqlManagement& CreateInstance(const std::string& folder,
                                          const operator_message_fn& on_open_failure);
    static CSqlManagement& GetInstance();
    static void ReleaseInstance();

    bool IsOpen();
    const std::string& GetDatabasePath() const { return path_; }

    // Upsert by MAC: statuses back to 0 with empty texts; `result` is kept.
    bool InsertDevice(const ap_discover_stu& device);
    // Appends the rows to `devices`; adds to (never resets) the three counters.
    bool QueryDevices(std::vector<ap_info_stu>* devices, int* total, int* success_count,
                      int* failure_count, bool ascending, int sort_kind,
                      const std::string& mac_filter);
    bool GetDeviceByMac(const std::string& mac, ap_info_stu* device);
    bool SetResult(const std::string& mac, int result);
    int GetOverallResult(const std::string& mac);
    // GetOverallResult and SetResult for every MAC in one go (one transaction);
    // `results` gets each device's result in order, and `statuses` (when given) the
    // codes it was folded from. False when any step failed; a file another process
    // holds locked is waited for kPollBusyTimeout at most (or the store's own wait,
    // when shorter).
    bool FoldResults(const std::vector<std::string>& macs, std::vector<int>* results,
                     std::vector<device_statuses_stu>* statuses = nullptr);
    bool ResetAllStatuses();
    bool DeleteAllDevices();

    bool SetParaStatus(const std::string& mac, int status);
    bool SetLogoStatus(const std::string& mac, int status);
    bool SetAntiTheftStatus(const std::string& mac, int status);
    // One operation's status for many devices, in one transaction; false when any
    // write failed.
    bool SetStatuses(DeviceOperation operation, const std::vector<std::string>& macs, int status);

    // The transmit engine's "Transmit finish" / "Transmit fail" at the end of a
    // transfer. A fast device may report its result before the worker has written
    // this; its report (2, 3 or 7) then stays, so the operator never sees a device
    // that succeeded stuck at "Transmit finish". False when nothing was written.
    bool SetTransmitStatus(DeviceOperation operation, const std::string& mac, int status);
    // SetTransmitStatus for many transfers in one transaction, so the engine takes
    // the store's lock once for all the transfers that ended together. Each entry
    // says whether it was written; false when any statement failed.
    bool SetTransmitStatuses(std::vector<transmit_status_stu>* statuses);

    // One operation's status code and the text stored beside it (blank-padded as
    // the store keeps it). False when the device has no row.
    bool GetOperationStatus(const std::string& mac, DeviceOperation operation, int* code,
                            std::string* text);

    // Number of rows, for the scan's completion check and benchmarks.
    int CountDevices();

    // The last database error (statement or connection and the engine's message);
    // kept for developers, never shown to the operator.
    std::string LastError() const;
    // The engine's own short words for the last failure ("database is locked"),
    // for a message to the operator that names the store and the cause.
    std::string LastCause() const;

private:
    static std::string StatusUpdateSql(const char* code_column, const char* text_column,
                                       bool keep_reports);
    bool SetStatusColumnForAll(const char* code_column, const char* text_column,
                               const std::vector<std::string>& macs, int status);
    bool SetStatusColumn(const char* code_column, const char* text_column, const std::string& mac,
                         int status, bool keep_reports = false);
    bool ExecuteWithRetry(const char* statement);
    bool OpenLocked();
    void CloseLocked();
    // Keeps the engine's current error for `context` ("Query = ..." and the like).
    // `description` defaults to the connection's own message for `code`.
    void RecordErrorLocked(const std::string& context, int code, const char* description = nullptr);
    // A failed commit, with the cause it had before its rollback cleared it.
    void RecordCommitFailureLocked(int code, const std::string& text);

    std::string path_;
    std::chrono::milliseconds busy_timeout_;
    mutable std::mutex lock_;
    sqlite3* db_ = nullptr;
    std::string last_error_;
    std::string last_cause_;
};

// Folds the three statuses into the overall result (OverallResult), writing the
// evaluation steps to the trace channel.
int EvaluateResult(int para_status, int logo_status, int antitheft_status);

// The text stored beside a status code, through TranslateText; empty outside 0..7.
std::string GetStatusText(int status);

}  // namespace plindar
