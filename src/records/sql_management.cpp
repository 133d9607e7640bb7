// The device results store on SQLite: one connection, one lock, bound parameters only.
#include "records/sql_management.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

#include "records/device_operation.h"
#include "records/diagnostic_log.h"
#include "records/fixed_text.h"
#include "records/program_folder.h"
#include "records/text_trim.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

// The store is <folder>/data.mdb. The constructor deletes any existing file and its side files
// before opening, and the destructor deletes them again, so no device list carries over from one
// run to the next.
constexpr const char* kDatabaseFileName = "data.mdb";
// Files SQLite may leave beside the database; they belong to this run only too.
constexpr const char* kSideFileSuffixes[] = {"-journal", "-wal", "-shm"};
// Passed through TranslateText, then given to the constructor's on_open_failure callback, or
// written to the diagnostic log when there is no callback.
constexpr const char* kOpenFailureText = "Failed to open database, unable to get data.";
constexpr const char* kEngineName = "SQLite";
// ExecuteWithRetry runs a statement at most this many times. Each attempt takes the lock anew, and
// an attempt that finds no open connection still counts but runs nothing.
constexpr int kExecuteAttempts = 3;

// Column widths in characters (UTF-8 code points), as the table declares them.
constexpr size_t kResultWidth = 4;
// FitColumn cuts text to these widths before it is bound. On read, PadColumn fills date, SSID and
// key columns back out to their width, while the MAC is trimmed instead.
constexpr size_t kMacWidth = 18;
constexpr size_t kStatusTextWidth = 33;
constexpr size_t kDateWidth = 33;
constexpr size_t kSsidWidth = 33;
constexpr size_t kKeyWidth = 64;

// MACs compare without regard to case, so "0a:..." and "0A:..." are one device;
// every lookup is by MAC, hence the index.
constexpr const char* kCreateTable =
    "CREATE TABLE ap_info(ID INTEGER PRIMARY KEY AUTOINCREMENT,result char(4),"
    "mac char(18) COLLATE NOCASE,ap_para_status int,ap_para_status_str char(33),"
    "ap_logo_status int,ap_logo_status_str char(33),ap_antitheft_status int,"
    "ap_antitheft_status_str char(33),ap_date char(33),ap_ssid2 char(33),ap_ssid5 char(33),"
    "ap_wpakey2 char(64),ap_wpakey5 char(64))";
constexpr const char* kCreateMacIndex = "CREATE INDEX ap_info_mac ON ap_info(mac)";
// The journal is kept in memory and nothing is synced. The file is deleted on every construction
// anyway, so surviving a crash would keep nothing a later run reads, and writes avoid journal
// files and flushes.
constexpr const char* kPragmas = "PRAGMA journal_mode=MEMORY;PRAGMA synchronous=OFF";

// Clears every row's three status codes, their texts and the result, but keeps MAC, date, SSIDs
// and keys, so the same device list stays ready for another run.
constexpr const char* kResetStatuses =
    "UPDATE ap_info SET ap_antitheft_status = 0,ap_antitheft_status_str = '',"
    "ap_logo_status = 0,ap_logo_status_str = '',ap_para_status = 0,ap_para_status_str = '',"
    "result = ''";
constexpr const char* kDeleteAll = "DELETE FROM ap_info";
constexpr const char* kCountRows = "SELECT COUNT(*) FROM ap_info";

// "The row of a MAC" always means its first row (by ID), so an update touches one
// row only.
constexpr const char* kSelectIdByMac = "SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1";
// Rewrites the found row's MAC (a NOCASE match may differ in case), date, SSIDs and keys, and
// clears its statuses. ?7 is the ID that kSelectIdByMac returned; the result column is left as it
// was.
constexpr const char* kUpdateDevice =
    "UPDATE ap_info SET mac = ?1,ap_para_status = 0,ap_para_status_str = '',"
    "ap_logo_status = 0,ap_logo_status_str = '',ap_antitheft_status = 0,"
    "ap_antitheft_status_str = '',ap_date = ?2,ap_ssid2 = ?3,ap_ssid5 = ?4,ap_wpakey2 = ?5,"
    "ap_wpakey5 = ?6 WHERE ID = ?7";
// Result is not given here and the table declares no default for it, so a new row's result starts
// as NULL.
constexpr const char* kInsertDevice =
    "INSERT INTO ap_info(mac,ap_para_status,ap_para_status_str,ap_logo_status,"
    "ap_logo_status_str,ap_antitheft_status,ap_antitheft_status_str,ap_date,ap_ssid2,"
    "ap_ssid5,ap_wpakey2,ap_wpakey5) VALUES(?1,0,'',0,'',0,'',?2,?3,?4,?5,?6)";
// ?1 is the MAC and ?2 the result text. A MAC with no row matches nothing, and SetResult then
// reports zero changes as false.
constexpr const char* kUpdateResult =
    "UPDATE ap_info SET result = ?2 WHERE ID = "
    "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1)";
// The fold of a poll writes only the results that changed: most polls change none,
// and an unchanged row then costs no write.
constexpr const char* kUpdateChangedResult =
    "UPDATE ap_info SET result = ?2 WHERE ID = "
    "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1) AND result IS NOT ?2";
// The column order (para, logo, anti-theft) is what FoldResults and GetOperationStatus's siblings
// read as columns 0, 1 and 2; GetOverallResult depends on it too.
constexpr const char* kSelectStatuses =
    "SELECT ap_para_status,ap_logo_status,ap_antitheft_status FROM ap_info WHERE ID = "
    "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1)";
// The select list must stay in DeviceByMacColumn order.
constexpr const char* kSelectDeviceByMac =
    "SELECT mac,ap_ssid2,ap_ssid5,ap_wpakey2,ap_wpakey5 FROM ap_info WHERE ID = "
    "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1)";
// Used by GetDeviceByMac when the MAC it is given is empty: the earliest-inserted device.
constexpr const char* kSelectFirstDevice =
    "SELECT mac,ap_ssid2,ap_ssid5,ap_wpakey2,ap_wpakey5 FROM ap_info ORDER BY ID LIMIT 1";
// QueryDevices appends the optional filter clause and then an ORDER BY to this text, so it must
// stay free of a trailing WHERE or ORDER.
constexpr const char* kSelectDevices =
    "SELECT mac,ap_date,ap_para_status,ap_logo_status,ap_antitheft_status,ap_ssid2,ap_ssid5,"
    "ap_wpakey2,ap_wpakey5 FROM ap_info";
// The filter is matched literally: its own %, _ and backslash are escaped.
constexpr const char* kMacFilterClause = " WHERE mac LIKE ?1 ESCAPE '\\'";
// Must be the same character as the ESCAPE in kMacFilterClause, or EscapeLike's escapes would be
// matched as literal backslashes.
constexpr char kLikeEscape = '\\';

// Columns of kSelectDevices.
enum DeviceColumn {
    // Indexes into kSelectDevices' select list; adding or moving a column there means changing
    // this enum in step.
    COL_MAC,
    COL_DATE,
    COL_PARA_STATUS,
    COL_LOGO_STATUS,
    COL_ANTITHEFT_STATUS,
    COL_SSID2,
    COL_SSID5,
    COL_WPAKEY2,
    COL_WPAKEY5,
};
// Columns of kSelectDeviceByMac and kSelectFirstDevice.
enum DeviceByMacColumn {
    // Indexes into the select list shared by kSelectDeviceByMac and kSelectFirstDevice.
    BYMAC_MAC,
    BYMAC_SSID2,
    BYMAC_SSID5,
    BYMAC_WPAKEY2,
    BYMAC_WPAKEY5,
};

// A text cut to at most `width` characters on a character boundary, so a device
// that fills a field to its last byte still gets its row written.
std::string FitColumn(std::string_view text, size_t width) {
    // Bytes of the form 10xxxxxx continue a character and every other byte starts one. On reaching
    // the (width+1)-th starting byte the text is cut just before it. Example: width 2 and "aéb"
    // (bytes a, C3, A9, b): a makes 1, C3 makes 2, A9 is skipped, b arrives with the count at 2,
    // so "aé" (3 bytes) is returned.
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == width) {
                return std::string(text.substr(0, i));
            }
            ++characters;
        }
    }
    return std::string(text);
}

// Fixed-width columns read back filled with blanks to their width.
std::string PadColumn(std::string text, size_t width) {
    // Only shorter text is padded; text at or past the width comes back unchanged. Example: "abc"
    // at width 5 becomes "abc" and two blanks.
    size_t characters = Utf8CharacterCount(text);
    if (characters < width) {
        text.append(width - characters, ' ');
    }
    return text;
}

// Example: "a_b%" becomes a, backslash, _, b, backslash, %, which LIKE with this ESCAPE then
// matches literally; QueryDevices adds the surrounding wildcards itself.
std::string EscapeLike(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '%' || c == '_' || c == kLikeEscape) {
            escaped += kLikeEscape;
        }
        escaped += c;
    }
    return escaped;
}

// unlink results are ignored: a file that is not there is the usual case, and the open that
// follows reports anything that still stands in the way.
void RemoveDatabaseFiles(const std::string& path) {
    unlink(path.c_str());
    for (const char* suffix : kSideFileSuffixes) {
        unlink((path + suffix).c_str());
    }
}

// The code is printed as eight hex digits of its unsigned value; snprintf cuts an overlong block
// to fit the 1024-byte buffer.
std::string FormatErrorBlock(const char* heading, int code, const char* meaning,
                             const char* description) {
    char block[1024];
    std::snprintf(block, sizeof(block),
                  "%s\n\tCode = %08x\n\tCode meaning = %s\n\tSource = %s\n\tDescription = %s\n",
                  heading, static_cast<unsigned>(code), meaning, kEngineName, description);
    return block;
}

// One prepared statement, finalized on every path out.
class Statement {
public:
    // A failed prepare only clears ok_: every later Bind and Step then does nothing and Step
    // returns SQLITE_ERROR, so callers meet the failure at their first Step. sql_ is kept as a
    // pointer, so the text passed in must outlive the Statement.
    Statement(sqlite3* db, const char* sql) : sql_(sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return ok_; }
    const char* Sql() const { return sql_; }

    void BindText(int index, std::string_view text) {
        if (!ok_) {
            return;
        }
        // sqlite3_bind_text takes an int length, so a longer text fails the statement instead of
        // being cut.
        if (text.size() > static_cast<size_t>(INT_MAX)) {
            ok_ = false;
            return;
        }
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string, such as the LIKE
        // pattern QueryDevices builds, may be destroyed right after binding.
        ok_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK;
    }
    void BindInt(int index, sqlite3_int64 value) {
        if (ok_) {
            ok_ = sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
        }
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (!ok_) {
            return SQLITE_ERROR;
        }
        int rc = sqlite3_step(stmt_);
        // A step error clears ok_, so binds and steps do nothing until Reset; SQLITE_ROW and
        // SQLITE_DONE leave the statement usable.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            ok_ = false;
        }
        return rc;
    }

    // Texts from the file may be anything a device sent: taken as bytes, never
    // assumed to be valid UTF-8 or free of zeros.
    std::string Text(int column) {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        // Read after sqlite3_column_text, so the count is the byte length of that same text; an
        // empty or NULL column gives an empty string.
        int bytes = sqlite3_column_bytes(stmt_, column);
        if (text == nullptr || bytes <= 0) {
            return {};
        }
        return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
    }
    int Int(int column) { return sqlite3_column_int(stmt_, column); }
    // Ready for the next set of bindings, so one statement serves a whole batch.
    void Reset() {
        // Sets ok_ again even after a failed step, but a statement that never prepared (stmt_
        // null) stays failed.
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
            ok_ = true;
        }
    }
    sqlite3_int64 Int64(int column) { return sqlite3_column_int64(stmt_, column); }

private:
    const char* sql_;
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

// How long the connection waits for a file another process holds locked.
void SetBusyWait(sqlite3* db, std::chrono::milliseconds wait) {
    // The API takes int milliseconds, so the wait is clamped to 0 through INT_MAX; a negative wait
    // becomes 0, which means no waiting at all.
    sqlite3_busy_timeout(
        db, static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX)));
}

// The connection waits `wait` for a locked file until the end of the scope, then
// `usual` again.
class BusyWaitFor {
public:
    // FoldResults shortens the wait this way for a poll; the destructor puts back `usual` on every
    // path out.
    BusyWaitFor(sqlite3* db, std::chrono::milliseconds wait, std::chrono::milliseconds usual)
        : db_(db), usual_(usual) {
        SetBusyWait(db_, wait);
    }
    ~BusyWaitFor() { SetBusyWait(db_, usual_); }
    BusyWaitFor(const BusyWaitFor&) = delete;
    BusyWaitFor& operator=(const BusyWaitFor&) = delete;

private:
    sqlite3* db_;
    std::chrono::milliseconds usual_;
};

// A batch of writes under one commit instead of one per statement; rolled back
// when it is not committed.
class Transaction {
public:
    // If BEGIN fails, open_ is false: each statement then commits on its own, the destructor does
    // nothing, and Commit reports success.
    explicit Transaction(sqlite3* db)
        : db_(db), open_(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
    ~Transaction() {
        if (open_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when the commit failed (the writes are then undone).
    bool Commit() {
        if (!open_) {
            return true;  // nothing began: each write committed on its own
        }
        // Cleared before COMMIT so the destructor never sends a second ROLLBACK, whatever the
        // outcome.
        open_ = false;
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
            return true;
        }
        // Kept before the rollback, which succeeds and so leaves the connection
        // saying "not an error".
        failure_code_ = sqlite3_extended_errcode(db_);
        failure_text_ = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // Why the last Commit failed.
    int FailureCode() const { return failure_code_; }
    const std::string& FailureText() const { return failure_text_; }

private:
    sqlite3* db_;
    bool open_;
    int failure_code_ = SQLITE_OK;
    std::string failure_text_;
};

// Holds the one shared store; mutex guards only its creation and release, not calls on the store,
// which has its own lock.
struct InstanceSlot {
    std::mutex mutex;
    std::unique_ptr<CSqlManagement> store;
};

InstanceSlot& Instance() {
    // A function-local static is initialized once, even when several threads call first together.
    static InstanceSlot slot;
    return slot;
}

}  // namespace

// An empty folder gives the plain relative path "data.mdb". The files are removed before opening,
// so the store always starts empty.
CSqlManagement::CSqlManagement(const std::string& folder,
                               const operator_message_fn& on_open_failure,
                               std::chrono::milliseconds busy_timeout)
    : busy_timeout_(busy_timeout) {
    path_ = folder;
    if (!path_.empty() && path_.back() != '/') {
        path_ += '/';
    }
    path_ += kDatabaseFileName;
    RemoveDatabaseFiles(path_);

    bool opened = false;
    {
        // OpenLocked expects the lock to be held. It is released again before ExecuteWithRetry,
        // which takes lock_ itself, and std::mutex is not recursive.
        std::lock_guard<std::mutex> guard(lock_);
        opened = OpenLocked();
    }
    // If the table or index cannot be made, the connection is closed, so IsOpen is false and every
    // later call returns false at once.
    if (opened && !(ExecuteWithRetry(kCreateTable) && ExecuteWithRetry(kCreateMacIndex))) {
        // Without its table the store could only fail later, one call at a time.
        std::lock_guard<std::mutex> guard(lock_);
        CloseLocked();
        opened = false;
    }
    if (!opened) {
        std::string message = TranslateText(kOpenFailureText);
        if (on_open_failure) {
            on_open_failure(message);
        } else {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "%s", message.c_str());
        }
    }
}

// Closing comes before the delete so that SQLite no longer holds the files when they are unlinked.
CSqlManagement::~CSqlManagement() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        CloseLocked();
    }
    RemoveDatabaseFiles(path_);
}

bool CSqlManagement::OpenLocked() {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const std::string context = "Connection String = " + path_ + "\n";
    if (rc != SQLITE_OK) {
        last_error_ = context + FormatErrorBlock("Database Error", rc, sqlite3_errstr(rc),
                                                 db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        last_cause_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    // Extended codes make sqlite3_extended_errcode and the recorded Code more specific than the
    // primary code.
    sqlite3_extended_result_codes(db, 1);
    SetBusyWait(db, busy_timeout_);
    db_ = db;
    if (sqlite3_exec(db_, kPragmas, nullptr, nullptr, nullptr) != SQLITE_OK) {
        RecordErrorLocked(context, sqlite3_extended_errcode(db_));
        CloseLocked();
        return false;
    }
    return true;
}

void CSqlManagement::CloseLocked() {
    if (db_ != nullptr) {
        // sqlite3_close_v2 defers the real close until outstanding statements are finalized, so
        // db_ can be cleared at once.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void CSqlManagement::RecordErrorLocked(const std::string& context, int code,
                                       const char* description) {
    // Read from the connection at call time, so this must run before anything else touches the
    // connection and replaces its message. last_cause_ keeps only the short text of the code.
    if (description == nullptr) {
        description = db_ ? sqlite3_errmsg(db_) : "";
    }
    last_error_ =
        context + FormatErrorBlock("Statement Error", code, sqlite3_errstr(code), description);
    last_cause_ = sqlite3_errstr(code);
}

void CSqlManagement::RecordCommitFailureLocked(int code, const std::string& text) {
    // The code and text come from the Transaction, which saved them before its rollback reset the
    // connection's error state.
    RecordErrorLocked("Query = COMMIT\n", code, text.c_str());
}

std::string CSqlManagement::LastCause() const {
    std::lock_guard<std::mutex> guard(lock_);
    // An empty cause means no error has been recorded on this store; it reads as "the store is not
    // open".
    return last_cause_.empty() ? "the store is not open" : last_cause_;
}

std::string CSqlManagement::LastError() const {
    std::lock_guard<std::mutex> guard(lock_);
    return last_error_;
}

CSqlManagement& CSqlManagement::CreateInstance(const std::string& folder,
                                               const operator_message_fn& on_open_failure) {
    InstanceSlot& slot = Instance();
    std::lock_guard<std::mutex> guard(slot.mutex);
    // The first call creates the store; a later CreateInstance with another folder or callback
    // gets the existing store unchanged.
    if (!slot.store) {
        slot.store = std::make_unique<CSqlManagement>(folder, on_open_failure);
    }
    return *slot.store;
}

CSqlManagement& CSqlManagement::GetInstance() {
    InstanceSlot& slot = Instance();
    std::lock_guard<std::mutex> guard(slot.mutex);
    if (!slot.store) {
        // Without a callback, an open failure goes to the diagnostic log.
        slot.store = std::make_unique<CSqlManagement>(GetProgramFolder(), nullptr);
    }
    return *slot.store;
}

void CSqlManagement::ReleaseInstance() {
    // The store is moved out under the slot's mutex and destroyed when `released` leaves the
    // function, so closing and deleting the files happen without holding the slot lock. References
    // handed out earlier must not be used afterwards.
    std::unique_ptr<CSqlManagement> released;
    {
        InstanceSlot& slot = Instance();
        std::lock_guard<std::mutex> guard(slot.mutex);
        released = std::move(slot.store);
    }
}

bool CSqlManagement::IsOpen() {
    std::lock_guard<std::mutex> guard(lock_);
    return db_ != nullptr;
}

bool CSqlManagement::ExecuteWithRetry(const char* statement) {
    for (int attempt = 0; attempt < kExecuteAttempts; ++attempt) {
        std::lock_guard<std::mutex> guard(lock_);
        // With no connection, all attempts pass without recording anything, so LastError still
        // shows whatever was recorded before.
        if (db_ == nullptr) {
            continue;
        }
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) == SQLITE_OK) {
            return true;
        }
        // Each failed attempt overwrites the recorded error, so LastError shows the last attempt.
        RecordErrorLocked(std::string("Query = ") + statement + "\n",
                          sqlite3_extended_errcode(db_));
    }
    return false;
}

bool CSqlManagement::InsertDevice(const ap_discover_stu& device) {
    // Values are cut to their column widths before the lock is taken; a value at full width still
    // fits, where SQLite would store it anyway but readers expect the width.
    const std::string mac = FitColumn(ReadFixedText(device.mac), kMacWidth);
    const std::string date = FitColumn(ReadFixedText(device.date), kDateWidth);
    const std::string ssid2 = FitColumn(ReadFixedText(device.ssid2), kSsidWidth);
    const std::string ssid5 = FitColumn(ReadFixedText(device.ssid5), kSsidWidth);
    const std::string wpakey2 = FitColumn(ReadFixedText(device.wpakey2), kKeyWidth);
    const std::string wpakey5 = FitColumn(ReadFixedText(device.wpakey5), kKeyWidth);

    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    // The MAC match is NOCASE, so a device seen again with different letter case updates its first
    // row instead of adding a second.
    Statement find(db_, kSelectIdByMac);
    find.BindText(1, mac);
    int rc = find.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        RecordErrorLocked(std::string("Query = ") + find.Sql() + "\n",
                          sqlite3_extended_errcode(db_));
        return false;
    }
    const bool exists = rc == SQLITE_ROW;
    Statement write(db_, exists ? kUpdateDevice : kInsertDevice);
    write.BindText(1, mac);
    write.BindText(2, date);
    write.BindText(3, ssid2);
    write.BindText(4, ssid5);
    write.BindText(5, wpakey2);
    write.BindText(6, wpakey5);
    if (exists) {
        // The existing row's ID, read from the still-active find statement, picks the row to
        // update.
        write.BindInt(7, find.Int64(0));
    }
    if (write.Step() != SQLITE_DONE) {
        RecordErrorLocked(std::string("Query = ") + write.Sql() + "\n",
                          sqlite3_extended_errcode(db_));
        return false;
    }
    return true;
}

bool CSqlManagement::QueryDevices(std::vector<ap_info_stu>* devices, int* total, int* success_count,
                                  int* failure_count, bool ascending, int sort_kind,
                                  const std::string& mac_filter) {
    // `devices` is appended to, not cleared, and the counters are only increased, so the caller
    // sets them to zero first.
    if (devices == nullptr) {
        return false;
    }
    std::string sql = kSelectDevices;
    if (!mac_filter.empty()) {
        sql += kMacFilterClause;
    }
    // SORT_BY_RESULT orders by the stored result column; any other kind orders by MAC.
    sql += sort_kind == SORT_BY_RESULT ? " ORDER BY result" : " ORDER BY mac";
    // Equal keys keep discovery order, so a polled list does not shuffle.
    sql += ascending ? " ASC,ID ASC" : " DESC,ID ASC";

    struct Row {
        ap_info_stu info;
        int result;
    };
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (db_ == nullptr) {
            return false;
        }
        Statement query(db_, sql.c_str());
        if (!mac_filter.empty()) {
            // The pattern is "%" + escaped filter + "%", so the filter matches anywhere in the
            // MAC.
            query.BindText(1, "%" + EscapeLike(mac_filter) + "%");
        }
        int rc;
        while ((rc = query.Step()) == SQLITE_ROW) {
            // Fields are filled into a zeroed struct, so any field not read here stays zero.
            Row row{};
            ap_info_stu& info = row.info;
            WriteFixedText(info.mac, TrimText(query.Text(COL_MAC)));
            WriteFixedText(info.date, PadColumn(query.Text(COL_DATE), kDateWidth));
            info.para_status = query.Int(COL_PARA_STATUS);
            info.logo_status = query.Int(COL_LOGO_STATUS);
            info.antitheft_status = query.Int(COL_ANTITHEFT_STATUS);
            WriteFixedText(info.ssid2, PadColumn(query.Text(COL_SSID2), kSsidWidth));
            WriteFixedText(info.ssid5, PadColumn(query.Text(COL_SSID5), kSsidWidth));
            WriteFixedText(info.wpakey2, PadColumn(query.Text(COL_WPAKEY2), kKeyWidth));
            WriteFixedText(info.wpakey5, PadColumn(query.Text(COL_WPAKEY5), kKeyWidth));
            rows.push_back(row);
        }
        // On a step error nothing has been added to `devices` or the counters yet, since they are
        // filled only after the loop.
        if (rc != SQLITE_DONE) {
            RecordErrorLocked("Query = " + sql + "\n", sqlite3_extended_errcode(db_));
            return false;
        }
    }
    // Evaluated outside the store lock: the evaluation trace takes the log's lock.
    for (Row& row : rows) {
        // Counts come from EvaluateResult over the three statuses, not from the stored result
        // column; results other than success and failure are counted in neither.
        int result =
            EvaluateResult(row.info.para_status, row.info.logo_status, row.info.antitheft_status);
        if (result == RESULT_SUCCESS && success_count != nullptr) {
            ++*success_count;
        } else if (result == RESULT_FAILURE && failure_count != nullptr) {
            ++*failure_count;
        }
        devices->push_back(row.info);
    }
    if (total != nullptr) {
        *total = static_cast<int>(rows.size());
    }
    return true;
}

bool CSqlManagement::GetDeviceByMac(const std::string& mac, ap_info_stu* device) {
    if (device == nullptr) {
        return false;
    }
    *device = ap_info_stu{};
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    // An empty MAC selects the earliest-inserted device; no matching row still returns true, with
    // the struct left zeroed.
    Statement query(db_, mac.empty() ? kSelectFirstDevice : kSelectDeviceByMac);
    if (!mac.empty()) {
        query.BindText(1, mac);
    }
    int rc = query.Step();
    if (rc == SQLITE_ROW) {
        // The padded MAC (17 characters and a blank) would leave no room for the
        // terminator; nobody reads it, so it is kept trimmed.
        WriteFixedText(device->mac, TrimText(query.Text(BYMAC_MAC)));
        WriteFixedText(device->ssid2, PadColumn(query.Text(BYMAC_SSID2), kSsidWidth));
        WriteFixedText(device->ssid5, PadColumn(query.Text(BYMAC_SSID5), kSsidWidth));
        WriteFixedText(device->wpakey2, PadColumn(query.Text(BYMAC_WPAKEY2), kKeyWidth));
        WriteFixedText(device->wpakey5, PadColumn(query.Text(BYMAC_WPAKEY5), kKeyWidth));
        return true;
    }
    if (rc == SQLITE_DONE) {
        return true;
    }
    RecordErrorLocked(std::string("Query = ") + query.Sql() + "\n", sqlite3_extended_errcode(db_));
    return false;
}

bool CSqlManagement::SetResult(const std::string& mac, int result) {
    // Example: result 12345 becomes "12345" and is cut to "1234" by the four-character width.
    const std::string text = FitColumn(std::to_string(result), kResultWidth);
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    Statement update(db_, kUpdateResult);
    update.BindText(1, mac);
    update.BindText(2, text);
    if (update.Step() != SQLITE_DONE) {
        RecordErrorLocked(std::string("Query = ") + update.Sql() + "\n",
                          sqlite3_extended_errcode(db_));
        return false;
    }
    // True only when a row changed; a MAC with no row returns false without recording an error.
    return sqlite3_changes(db_) > 0;
}

std::string CSqlManagement::StatusUpdateSql(const char* code_column, const char* text_column,
                                            bool keep_reports) {
    // Column names are pasted into the text, not bound, so callers pass only fixed names. With
    // keep_reports, a row whose code already holds a final report (success, fail or lock-code
    // mismatch) is not matched, so a later transmit status never overwrites it and the row counts
    // as unchanged.
    return std::string("UPDATE ap_info SET ") + code_column + " = ?2," + text_column +
           " = ?3 WHERE ID = "
           "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1)" +
           (keep_reports ? std::string(" AND ") + code_column + " NOT IN (" +
                               std::to_string(STATUS_OPERATE_SUCCESS) + "," +
                               std::to_string(STATUS_OPERATE_FAIL) + "," +
                               std::to_string(STATUS_LOCKCODE_MISMATCH) + ")"
                         : std::string());
}

bool CSqlManagement::SetStatusColumn(const char* code_column, const char* text_column,
                                     const std::string& mac, int status, bool keep_reports) {
    // The text is looked up before the store lock is taken: translation has its own.
    const std::string text = FitColumn(GetStatusText(status), kStatusTextWidth);
    const std::string sql = StatusUpdateSql(code_column, text_column, keep_reports);
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    Statement update(db_, sql.c_str());
    update.BindText(1, mac);
    update.BindInt(2, status);
    update.BindText(3, text);
    if (update.Step() != SQLITE_DONE) {
        RecordErrorLocked("Query = " + sql + "\n", sqlite3_extended_errcode(db_));
        return false;
    }
    // False covers both a step error and no changed row (no such MAC, or a report kept by
    // keep_reports); only the error is recorded.
    return sqlite3_changes(db_) > 0;
}

bool CSqlManagement::SetTransmitStatuses(std::vector<transmit_status_stu>* statuses) {
    // Texts and statements are made before the lock: translation has its own.
    std::vector<std::string> texts;
    // `statuses` must not be null; each entry's `written` is set by this call.
    texts.reserve(statuses->size());
    for (const transmit_status_stu& entry : *statuses) {
        texts.push_back(FitColumn(GetStatusText(entry.status), kStatusTextWidth));
    }
    std::string sql[std::size(kDeviceOperations)];
    for (const device_operation_stu& operation : kDeviceOperations) {
        // Indexed by each table entry's operation value, so those values must run from 0 to the
        // table's size minus one.
        sql[operation.operation] =
            StatusUpdateSql(operation.status_columns.code, operation.status_columns.text, true);
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    Transaction transaction(db_);
    // One prepared statement per operation, made when first needed.
    std::unique_ptr<Statement> prepared[std::size(kDeviceOperations)];
    bool ok = true;
    for (size_t i = 0; i < statuses->size(); ++i) {
        transmit_status_stu& entry = (*statuses)[i];
        entry.written = false;
        // An entry with an unknown operation is skipped with written false; the rest of the batch
        // still runs, and the call then returns false.
        if (entry.operation < 0 || static_cast<size_t>(entry.operation) >= std::size(sql)) {
            ok = false;
            continue;
        }
        std::unique_ptr<Statement>& slot = prepared[entry.operation];
        if (!slot) {
            slot = std::make_unique<Statement>(db_, sql[entry.operation].c_str());
        }
        Statement& update = *slot;
        update.Reset();
        update.BindText(1, entry.mac);
        update.BindInt(2, entry.status);
        update.BindText(3, texts[i]);
        // A failed entry is skipped and recorded, but entries written before and after it are
        // still committed.
        if (update.Step() != SQLITE_DONE) {
            RecordErrorLocked("Query = " + sql[entry.operation] + "\n",
                              sqlite3_extended_errcode(db_));
            ok = false;
            continue;
        }
        // False when the keep_reports guard kept an existing report or the MAC has no row.
        entry.written = sqlite3_changes(db_) > 0;
    }
    if (!transaction.Commit()) {
        // A statement's own failure (a locked store) says more than the commit's.
        if (ok) {
            RecordCommitFailureLocked(transaction.FailureCode(), transaction.FailureText());
        }
        for (transmit_status_stu& entry : *statuses) {
            // A failed commit undoes every write, so no entry may claim to be written.
            entry.written = false;
        }
        ok = false;
    }
    return ok;
}

bool CSqlManagement::SetStatusColumnForAll(const char* code_column, const char* text_column,
                                           const std::vector<std::string>& macs, int status) {
    const std::string text = FitColumn(GetStatusText(status), kStatusTextWidth);
    // Without the keep_reports guard, this overwrites reports too, for every MAC given.
    const std::string sql = std::string("UPDATE ap_info SET ") + code_column + " = ?2," +
                            text_column +
                            " = ?3 WHERE ID = "
                            "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1)";
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    Transaction transaction(db_);
    Statement update(db_, sql.c_str());
    bool ok = true;
    for (const std::string& mac : macs) {
        update.Reset();
        update.BindText(1, mac);
        update.BindInt(2, status);
        update.BindText(3, text);
        // A MAC with no row changes nothing but is not an error here, so it does not make the call
        // false.
        if (update.Step() != SQLITE_DONE) {
            RecordErrorLocked("Query = " + sql + "\n", sqlite3_extended_errcode(db_));
            ok = false;
        }
    }
    if (!transaction.Commit()) {
        // A statement's own failure (a locked store) says more than the commit's.
        if (ok) {
            RecordCommitFailureLocked(transaction.FailureCode(), transaction.FailureText());
        }
        ok = false;
    }
    return ok;
}

bool CSqlManagement::FoldResults(const std::vector<std::string>& macs, std::vector<int>* results,
                                 std::vector<device_statuses_stu>* statuses) {
    // Filled before the lock: with the store closed, the caller gets RESULT_NOT_STARTED for every
    // MAC along with false. `results` must not be null.
    results->assign(macs.size(), RESULT_NOT_STARTED);
    if (statuses != nullptr) {
        statuses->assign(macs.size(), device_statuses_stu{});
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    // A poll waits at most kPollBusyTimeout for a locked file, or less when the store's own wait
    // is shorter. Declared before the transaction and statements, so it is destroyed last: they
    // finish while the short wait is in force and it is restored after.
    const BusyWaitFor poll_wait(db_, std::min(busy_timeout_, kPollBusyTimeout), busy_timeout_);
    // One transaction and two prepared statements for the batch: a poll of a
    // thousand devices then costs one commit instead of a thousand.
    Transaction transaction(db_);
    Statement select(db_, kSelectStatuses);
    Statement update(db_, kUpdateChangedResult);
    bool ok = true;
    for (size_t i = 0; i < macs.size(); ++i) {
        int para = 0, logo = 0, antitheft = 0;
        select.Reset();
        select.BindText(1, macs[i]);
        const int rc = select.Step();
        if (rc == SQLITE_ROW) {
            para = select.Int(0);
            logo = select.Int(1);
            antitheft = select.Int(2);
        } else if (rc != SQLITE_DONE) {
            RecordErrorLocked(std::string("Query = ") + select.Sql() + "\n",
                              sqlite3_extended_errcode(db_));
            ok = false;
        }
        // A MAC with no row, or whose select failed, is evaluated from all-zero statuses.
        const int result = EvaluateResult(para, logo, antitheft);
        (*results)[i] = result;
        if (statuses != nullptr) {
            (*statuses)[i].codes[OPERATION_PARA] = para;
            (*statuses)[i].codes[OPERATION_LOGO] = logo;
            (*statuses)[i].codes[OPERATION_ANTITHEFT] = antitheft;
        }
        update.Reset();
        update.BindText(1, macs[i]);
        // IS NOT treats NULL as a value, so a freshly inserted row's NULL result counts as changed
        // and is written.
        update.BindText(2, FitColumn(std::to_string(result), kResultWidth));
        if (update.Step() != SQLITE_DONE) {
            RecordErrorLocked(std::string("Query = ") + update.Sql() + "\n",
                              sqlite3_extended_errcode(db_));
            ok = false;
        }
    }
    // A failed commit rolls back the result writes, but `results` and `statuses` still hold the
    // evaluated values.
    if (!transaction.Commit()) {
        // A statement's own failure (a locked store) says more than the commit's.
        if (ok) {
            RecordCommitFailureLocked(transaction.FailureCode(), transaction.FailureText());
        }
        ok = false;
    }
    return ok;
}

int CSqlManagement::GetOverallResult(const std::string& mac) {
    int para = 0;
    int logo = 0;
    int antitheft = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (db_ == nullptr) {
            // A closed store is reported as not started, without evaluating anything.
            return RESULT_NOT_STARTED;
        }
        Statement query(db_, kSelectStatuses);
        query.BindText(1, mac);
        int rc = query.Step();
        if (rc == SQLITE_ROW) {
            para = query.Int(0);
            logo = query.Int(1);
            antitheft = query.Int(2);
        } else if (rc != SQLITE_DONE) {
            // The error is recorded, and the all-zero statuses are still evaluated below.
            RecordErrorLocked(std::string("Query = ") + query.Sql() + "\n",
                              sqlite3_extended_errcode(db_));
        }
    }
    // Evaluated after the store lock is released, as in QueryDevices.
    return EvaluateResult(para, logo, antitheft);
}

bool CSqlManagement::ResetAllStatuses() {
    // Also used to clear the list between runs; it touches every row and does not delete any.
    return ExecuteWithRetry(kResetStatuses);
}

bool CSqlManagement::DeleteAllDevices() {
    return ExecuteWithRetry(kDeleteAll);
}

int CSqlManagement::CountDevices() {
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        // Zero here, for a closed store or a failed query, looks the same as an empty table;
        // LastCause tells them apart.
        return 0;
    }
    Statement query(db_, kCountRows);
    if (query.Step() != SQLITE_ROW) {
        RecordErrorLocked(std::string("Query = ") + kCountRows + "\n",
                          sqlite3_extended_errcode(db_));
        return 0;
    }
    return query.Int(0);
}

bool CSqlManagement::GetOperationStatus(const std::string& mac, DeviceOperation operation,
                                        int* code, std::string* text) {
    // OperationOf is the only source of the column names pasted into the SQL below.
    const status_columns_stu columns = OperationOf(operation).status_columns;
    // Column names come from the fixed operation table, never from input.
    const std::string sql = std::string("SELECT ") + columns.code + "," + columns.text +
                            " FROM ap_info WHERE ID = "
                            "(SELECT ID FROM ap_info WHERE mac = ?1 ORDER BY ID LIMIT 1)";
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    Statement query(db_, sql.c_str());
    query.BindText(1, mac);
    int rc = query.Step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            RecordErrorLocked("Query = " + sql + "\n", sqlite3_extended_errcode(db_));
        }
        // False for a closed store, a missing row or a query error; `code` and `text` are then
        // left unchanged. Both must not be null.
        return false;
    }
    *code = query.Int(0);
    *text = query.Text(1);
    return true;
}

}  // namespace plindar
