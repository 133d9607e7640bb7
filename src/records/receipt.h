// Receipts of apply runs: one CSV file per run, one row per device, written whole
// or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace plindar {

// The header row, in column order. Readers of receipts (retry of the failed, the
// operators' own scripts) depend on these names and their order.
inline constexpr const char* kReceiptColumns[] = {
    "mac",
    "operation",
    "sent_files",
    "sent_sha256",
    "antitheft_enable",
    "ac_name",
    "dns1",
    "dns2",
    "start_time",
    "end_time",
    "transfers",
    "bytes",
    "retransmissions",
    "transfer_result",
    "status_code",
    "status_text",
    "result",
    // Why the run ended the device so, in words a receipt's reader can act on;
    // last, so that readers of the columns before it are not disturbed.
    "reason",
};
inline constexpr size_t kReceiptColumnCount = std::size(kReceiptColumns);

// Values of the transfer_result and result columns.
inline constexpr char kTransferSuccess[] = "success";
inline constexpr char kTransferFail[] = "fail";
inline constexpr char kTransferNotStarted[] = "not started";
inline constexpr char kTransferStopped[] = "stopped";
inline constexpr char kResultSuccess[] = "success";
inline constexpr char kResultFailed[] = "failed";

// Several files of one device are joined with this, in the order they were sent.
inline constexpr char kReceiptListSeparator = ';';

// The folder under the program folder that receipts go into, one folder a day.
inline constexpr char kReceiptFolder[] = "Receipts";

// One device of a run; every field as it is written (or, read back, as it was).
struct receipt_row {
    // The line of its file a row read back starts on, 1 for the first; 0 for a row
    // being written.
    size_t line = 0;
    std::string mac;
    std::string operation;
    std::string sent_files;
    std::string sent_sha256;
    std::string antitheft_enable;
    std::string ac_name;
    std::string dns1;
    std::string dns2;
    std::string start_time;
    std::string end_time;
    uint64_t transfers = 0;
    uint64_t bytes = 0;
    uint64_t retransmissions = 0;
    std::string transfer_result;
    std::string status_code;
    std::string status_text;
    std::string result;
    std::string reason;
};

// One field quoted as RFC 4180 asks: in quotes, with quotes doubled, when it holds
// a comma, a quote, CR or LF; as it is otherwise.
std::string QuoteCsvField(std::string_view field);

// The whole receipt: the header row, then the rows, every line ended by CR LF.
std::string FormatReceipt(const std::vector<receipt_row>& rows);

// Local time as "yyyy-mm-ddThh:mm:ss"; empty for 0 (a time never reached).
std::string FormatReceiptTime(std::time_t when);

// "Receipts/<yyyy-mm-dd>/<hhmmss>-<operation>.csv" for a run started at `started`
// (local time), relative to the program folder.
std::string ReceiptRelativePath(std::time_t started, std::string_view operation);

// Whether a whole-file write waits for the disk. A record of a run must survive a
// power cut; a file the run itself reads back at once need only never be seen half
// written, which the rename alone gives.
enum FileSync {
    FILE_SYNCED,
    FILE_NOT_SYNCED,
};

// Writes `contents` to `path` through a temporary file in the same folder that is
// flushed to disk (FILE_SYNCED) and then renamed over `path`, so a crash at any
// moment leaves either no file at `path` or the whole of it. Creates the folder when
// needed. False with the reason when the file could not be written.
bool WriteFileWhole(const std::string& path, std::string_view contents, std::string* error,
                    FileSync sync = FILE_SYNCED);

// The same all-or-nothing write for a file that must not replace another: when
// `path` exists, the file is named `path` with "-2", "-3" ... before its
// extension. `written` gets the name used.
// Copies a written receipt to where the operator asked (the command line's
// --receipt, the window's "Export receipt"), all or nothing as WriteFileWhole.
// False with the reason when the receipt cannot be read whole or the copy not
// written; nothing is written at `to` after a failed read.
bool CopyReceiptFile(const std::string& from, const std::string& to, std::string* error);

bool WriteNewFileWhole(const std::string& path, std::string_view contents, std::string* written,
                       std::string* error);

}  // namespace plindar
