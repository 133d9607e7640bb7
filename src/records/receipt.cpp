// Receipt formatting and the all-or-nothing file write.
#include "records/receipt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace plindar {

namespace {

// CR LF ends every line, as RFC 4180 specifies for CSV.
constexpr char kLineEnd[] = "\r\n";
constexpr size_t kCopyBufferSize = 4096;

std::string Field(uint64_t value) {
    return std::to_string(value);
}

// Fields are quoted only when needed and joined by commas, and the line end follows the last
// field.
void AppendLine(std::string* out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            *out += ',';
        }
        *out += QuoteCsvField(fields[i]);
    }
    *out += kLineEnd;
}

// An empty string comes back when localtime_r fails or when the formatted text does not fit 32
// bytes, because strftime then returns 0. The formats used here produce at most 19 characters for
// four-digit years.
std::string FormatLocal(std::time_t when, const char* format) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char text[32];
    size_t length = std::strftime(text, sizeof(text), format, &local);
    return std::string(text, length);
}

// write() may write fewer bytes than asked, so the loop writes the remainder and retries on EINTR.
// Any other error returns false with errno left for the caller.
bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

// Only comma, quote, CR and LF force quoting. For example, x"y becomes "x""y" with the surrounding
// quotes, and abc stays abc.
std::string QuoteCsvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(field);
    }
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The values must stay in kReceiptColumns order, because the header comes from that array and
// readers match columns by position.
std::string FormatReceipt(const std::vector<receipt_row>& rows) {
    std::string out;
    AppendLine(&out,
               std::vector<std::string>(std::begin(kReceiptColumns), std::end(kReceiptColumns)));
    for (const receipt_row& row : rows) {
        AppendLine(&out,
                   {row.mac, row.operation, row.sent_files, row.sent_sha256, row.antitheft_enable,
                    row.ac_name, row.dns1, row.dns2, row.start_time, row.end_time,
                    Field(row.transfers), Field(row.bytes), Field(row.retransmissions),
                    row.transfer_result, row.status_code, row.status_text, row.result, row.reason});
    }
    return out;
}

std::string FormatReceiptTime(std::time_t when) {
    return when == 0 ? std::string() : FormatLocal(when, "%Y-%m-%dT%H:%M:%S");
}

// For a run started at 14:05:09 with operation "apply", the result is
// "Receipts/<date>/140509-apply.csv". Both parts come from the same local time.
std::string ReceiptRelativePath(std::time_t started, std::string_view operation) {
    return std::string(kReceiptFolder) + "/" + FormatLocal(started, "%Y-%m-%d") + "/" +
           FormatLocal(started, "%H%M%S") + "-" + std::string(operation) + ".csv";
}

namespace {

// How a finished temporary file takes its final name.
enum class Publish { Replace, KeepExisting };

// "<stem>-<n><extension>" beside `path`: the n-th name tried when `path` is taken.
std::string NumberedName(const std::string& path, int n) {
    // For "Receipts/d/140509-apply.csv" and n = 2, the result is "Receipts/d/140509-apply-2.csv".
    const std::filesystem::path target(path);
    return (target.parent_path() /
            (target.stem().string() + "-" + std::to_string(n) + target.extension().string()))
        .string();
}

// Links the finished temporary file under the first free name of `path`,
// `path`-2, `path`-3 ...: link() never replaces, so two runs started in the
// same second keep a receipt each.
bool LinkUnderFreeName(const std::string& temporary, const std::string& path, std::string* written,
                       int* saved) {
    // Try one is `path` itself; later tries are numbered from 2. If all 1000 names are taken, the
    // caller gets EEXIST.
    constexpr int kMaxNumberedNames = 1000;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string name = n == 1 ? path : NumberedName(path, n);
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            *written = name;
            return true;
        }
        if (errno != EEXIST) {
            *saved = errno;
            return false;
        }
    }
    *saved = EEXIST;
    return false;
}

bool WriteWhole(const std::string& path, std::string_view contents, Publish publish, FileSync sync,
                std::string* written, std::string* error) {
    // A failure to create the folder is not reported here; mkstemp then fails and reports the
    // cause.
    const std::filesystem::path target(path);
    std::error_code folder_error;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), folder_error);
    }
    // A dot name that no reader takes for a receipt, made unique by mkstemp.
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    // Creating the temporary file in the target's folder keeps rename and link on one filesystem.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot create a file in '" + target.parent_path().string() +
                 "': " + std::strerror(errno);
        return false;
    }
    // Readable like any other file the system writes, not only by its owner.
    ::fchmod(fd, 0644);
    // errno is saved before close() can change it, so the reported cause is that of the write or
    // the fsync.
    bool ok = WriteAll(fd, contents) && (sync == FILE_NOT_SYNCED || ::fsync(fd) == 0);
    int saved = errno;
    // A failing close also fails the write, because buffered data may not have reached the file.
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        if (publish == Publish::Replace) {
            *written = path;
            // rename replaces any existing `path` in one step, so readers see either the old file
            // or the new one.
            if (::rename(temporary.c_str(), path.c_str()) != 0) {
                saved = errno;
                ok = false;
            }
        } else {
            // In this branch link() publishes the file without replacing an existing one, and the
            // temporary name is then removed.
            ok = LinkUnderFreeName(temporary, path, written, &saved);
            // The temporary name goes whether or not a link was made.
            ::unlink(temporary.c_str());
        }
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        *error = "cannot write '" + path + "': " + std::strerror(saved);
        return false;
    }
    // An unsynced write also skips syncing the folder, so the new name may not survive a power
    // cut.
    if (sync == FILE_NOT_SYNCED) {
        return true;
    }
    // The new name itself reaches the disk with the folder.
    int folder = ::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                        O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is skipped silently; the file itself has already been synced.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace

// The name written is always `path` here, so it is discarded.
bool WriteFileWhole(const std::string& path, std::string_view contents, std::string* error,
                    FileSync sync) {
    std::string written;
    return WriteWhole(path, contents, Publish::Replace, sync, &written, error);
}

bool CopyReceiptFile(const std::string& from, const std::string& to, std::string* error) {
    // The whole receipt is read into memory before anything is written at `to`, which keeps a
    // failed read from touching the destination.
    FILE* file = std::fopen(from.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read the receipt '" + from + "': " + std::strerror(errno);
        return false;
    }
    std::string contents;
    char buffer[kCopyBufferSize];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        contents.append(buffer, got);
    }
    // ferror() does not guarantee errno is set, so EIO stands in when errno is 0.
    const int read_error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    if (read_error != 0) {
        *error = "cannot read the receipt '" + from + "': " + std::strerror(read_error);
        return false;
    }
    // Every receipt has its header line: an empty one was cut short.
    if (contents.empty()) {
        *error = "cannot read the receipt '" + from + "': it is empty";
        return false;
    }
    // The copy is synced, the default for WriteFileWhole.
    return WriteFileWhole(to, contents, error);
}

// New files are always synced and never replace an existing one.
bool WriteNewFileWhole(const std::string& path, std::string_view contents, std::string* written,
                       std::string* error) {
    return WriteWhole(path, contents, Publish::KeepExisting, FILE_SYNCED, written, error);
}

}  // namespace plindar
