// Comparing what the devices report with the files a customization sent them.
#include "content/verify_run.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <tuple>

#include "content/config_xml.h"
#include "content/config_xml_wireless.h"
#include "records/fixed_text.h"
#include "records/input_file.h"
#include "records/receipt_reader.h"
#include "records/sha256.h"
#include "records/utf8_codec.h"

namespace plindar {

namespace {

// Load reads a receipt and checks that it has the operation, sent_files and sent_sha256 columns.
// It also requires every row to come from a customize run and at least one row to name its
// device's configuration file. Compare then takes each kept row, rereads that file and checks its
// SHA-256 against the recorded digest. It reads the SSIDs and keys the file sets and compares them
// with what the device of the same MAC reported, giving one result per row. FormatReceipt and
// WriteReceipt turn the results into a CSV receipt; NewestCustomizationReceipt finds the latest
// customize receipt to load.
constexpr char kCustomizeOperation[] = "customize";
constexpr char kReceiptExtension[] = ".csv";
constexpr size_t kTimeDigits = 6;  // hhmmss, the start of a receipt's file name
// Fewer characters than this and the first and last would give most of a key away.
constexpr size_t kShortestMaskedKey = 4;
constexpr char kFieldSeparator[] = "; ";
constexpr char kEllipsis[] = "\u2026";
// A byte b with (b & 0xC0) == 0x80 is a UTF-8 continuation byte; MaskedKey counts every other byte
// as the start of a character.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

// Indexed by VerifyOutcome, so the order must follow that enum; the static_assert checks only the
// count.
const char* const kOutcomeTexts[] = {"verified", "differs", "not found", "file changed",
                                     "not checked"};
static_assert(std::size(kOutcomeTexts) == kVerifyOutcomeCount);

// Which receipt columns hold the files sent; without them nothing can be verified.
constexpr char kSentFilesColumn[] = "sent_files";
constexpr char kSentShaColumn[] = "sent_sha256";
constexpr char kOperationColumn[] = "operation";

// Compare upper-cases both MACs, so letter case in a recorded or reported MAC does not stop a
// device from matching.
std::string UpperMac(std::string mac) {
    for (char& c : mac) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return mac;
}

// Only the end is trimmed; leading blanks stay. A text of blanks alone becomes empty.
std::string TrimTrailingBlanks(std::string_view text) {
    size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// An empty list gives no items, but an empty item between two separators, or after a trailing one,
// is kept, so names and digests still pair up by position.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    if (list.empty()) {
        return items;
    }
    size_t start = 0;
    for (;;) {
        size_t end = list.find(kReceiptListSeparator, start);
        items.push_back(list.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return items;
        }
        start = end + 1;
    }
}

bool HasColumn(const receipt_stu& receipt, const char* name) {
    return std::find(receipt.header.begin(), receipt.header.end(), name) != receipt.header.end();
}

// The file, read whole and no larger than a device transfer carries.
bool ReadBounded(const std::string& path, std::string* content, std::string* reason) {
    // A failed input-file check supplies its own message as the reason before any reading is
    // tried.
    const input_file_check check = CheckInputFile(path);
    if (check.problem != INPUT_FILE_OK) {
        *reason = check.message;
        return false;
    }
    // CONFIG_READ_FAILED, and any value outside the three listed, fall through to the generic
    // reason below.
    switch (ReadConfigFile(path, content)) {
        case CONFIG_READ_OK:
            return true;
        case CONFIG_READ_TOO_LARGE:
            *reason = "'" + path + "' is larger than a device accepts";
            return false;
        case CONFIG_READ_FAILED:
            break;
    }
    *reason = "cannot read '" + path + "'";
    return false;
}

// The per-device file this row names, and its digest: the sent file named as
// the customization names the device's file.
bool FindSentConfig(const std::string& program_folder, const receipt_row& row, std::string* name,
                    std::string* sha256, std::string* reason) {
    // Only the file-name part of the device's path is compared, so a sent name that includes a
    // folder never matches.
    const std::string expected =
        std::filesystem::path(DeviceXmlPath(program_folder, row.mac)).filename().string();
    const std::vector<std::string> names = SplitList(row.sent_files);
    const std::vector<std::string> digests = SplitList(row.sent_sha256);
    // Names and digests are paired by position, so unequal counts leave no pairing to rely on and
    // the row fails.
    if (names.size() != digests.size()) {
        *reason = "the receipt's sent_files and sent_sha256 do not pair up";
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty expected name matches nothing, not even an empty item from a doubled separator.
        if (!expected.empty() && names[i] == expected) {
            *name = names[i];
            *sha256 = digests[i];
            return true;
        }
    }
    *reason = "the run sent it no configuration file";
    return false;
}

// Binds a field's name to the member holding the value the file sets and to the member holding
// what the device reported, so Compare walks all four fields in one loop; secret fields are shown
// only through MaskedKey.
struct field_view_stu {
    const char* name;
    const std::optional<std::string> wireless_values_stu::*expected;
    std::string reported_wireless_stu::*reported;
    bool secret;
};
constexpr field_view_stu kFields[] = {
    {"ssid2", &wireless_values_stu::ssid2, &reported_wireless_stu::ssid2, false},
    {"ssid5", &wireless_values_stu::ssid5, &reported_wireless_stu::ssid5, false},
    {"wpakey2", &wireless_values_stu::wpakey2, &reported_wireless_stu::wpakey2, true},
    {"wpakey5", &wireless_values_stu::wpakey5, &reported_wireless_stu::wpakey5, true},
};

// Plain values are quoted, so an empty one still shows as ''.
std::string Shown(std::string_view value, bool secret) {
    return secret ? MaskedKey(value) : "'" + std::string(value) + "'";
}

// Date folder, time and "-N" number of a customize receipt's path, for ordering;
// nothing when the name is not one a customize run writes.
std::optional<std::tuple<std::string, std::string, unsigned long>> ReceiptOrder(
    const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string middle = std::string("-") + kCustomizeOperation;
    // The name must be six digits, "-customize", an optional "-N" and ".csv". std::size of the
    // extension counts its terminating null, hence the - 1. Example: "183005-customize-2.csv"
    // gives time "183005" and number 2.
    if (name.size() < kTimeDigits + middle.size() + std::size(kReceiptExtension) - 1 ||
        !std::all_of(name.begin(), name.begin() + kTimeDigits,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) ||
        name.compare(kTimeDigits, middle.size(), middle) != 0 ||
        !name.ends_with(kReceiptExtension)) {
        return std::nullopt;
    }
    std::string rest = name.substr(kTimeDigits + middle.size());
    rest.resize(rest.size() - (std::size(kReceiptExtension) - 1));
    unsigned long number = 1;  // the first receipt of a second has no number
    if (!rest.empty()) {
        // rest, dash included, is at most digits10 characters long, so its digits always fit in
        // unsigned long and stoul cannot overflow.
        if (rest.size() < 2 || rest[0] != '-' ||
            !std::all_of(rest.begin() + 1, rest.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) ||
            rest.size() > std::numeric_limits<unsigned long>::digits10) {
            return std::nullopt;
        }
        number = std::stoul(rest.substr(1));
    }
    // Tuples compare member by member: date folder, then time, then number. The time is a fixed
    // six digits, so its string order is its numeric order.
    return std::tuple{path.parent_path().filename().string(), name.substr(0, kTimeDigits), number};
}

}  // namespace

// No bounds check: outcome must be below kVerifyOutcomeCount.
const char* VerifyOutcomeText(VerifyOutcome outcome) {
    return kOutcomeTexts[outcome];
}

std::vector<reported_wireless_stu> ReportedWireless(const std::vector<ap_info_stu>& devices) {
    std::vector<reported_wireless_stu> reported;
    reported.reserve(devices.size());
    for (const ap_info_stu& device : devices) {
        // Only the MAC is trimmed here; Compare trims the other fields when it compares them.
        reported.push_back({TrimTrailingBlanks(ReadFixedText(device.mac)),
                            ReadFixedText(device.ssid2), ReadFixedText(device.ssid5),
                            ReadFixedText(device.wpakey2), ReadFixedText(device.wpakey5)});
    }
    return reported;
}

std::string VerifyDetail(const verify_device_stu& result) {
    // When fields differ, their listing replaces the reason.
    return result.differing.empty() ? result.reason : DescribeDifferences(result.differing);
}

verify_counts CountOutcomes(const std::vector<verify_device_stu>& results) {
    verify_counts counts{};
    for (const verify_device_stu& result : results) {
        // Outcomes index the counts directly, so every outcome must be below kVerifyOutcomeCount.
        ++counts[result.outcome];
    }
    return counts;
}

std::string MaskedKey(std::string_view key) {
    // Whole characters, never a cut one: each starts at a byte that is not a
    // continuation byte of valid UTF-8.
    const std::string text = CleanUtf8(key);
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & kContinuationMask) != kContinuationBits) {
            starts.push_back(i);
        }
    }
    // The count is of characters, not bytes, so a multibyte key reports its typed length.
    std::string length = "(" + std::to_string(starts.size()) + " characters)";
    if (starts.size() < kShortestMaskedKey) {
        return length;
    }
    // Example: "abcdef" has six starts, so it shows "a…f (6 characters)"; "abc" shows only "(3
    // characters)". starts[1] marks the end of the first character.
    return text.substr(0, starts[1]) + kEllipsis + text.substr(starts.back()) + " " + length;
}

std::string DescribeDifferences(const std::vector<verify_field_stu>& fields) {
    std::string text;
    for (const verify_field_stu& field : fields) {
        if (!text.empty()) {
            text += kFieldSeparator;
        }
        // Example: "ssid2 'home' reported 'guest'", each field separated by "; ".
        text += field.name + " " + field.expected + " reported " + field.reported;
    }
    return text;
}

std::string NewestCustomizationReceipt(const std::string& program_folder) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(program_folder) / kReceiptFolder;
    std::optional<std::tuple<std::string, std::string, unsigned long>> best;
    std::string newest;
    // Any error ends the walk quietly, so an unreadable folder gives an empty result, the same as
    // having no receipts. Depth 1 keeps only entries inside a direct subfolder of the receipt
    // folder.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it.depth() != 1 || !it->is_regular_file(error)) {
            continue;
        }
        auto order = ReceiptOrder(it->path());
        // The test is strictly greater, so of two receipts with equal keys the first one met is
        // kept.
        if (order && (!best || *order > *best)) {
            best = order;
            newest = it->path().string();
        }
    }
    return newest;
}

bool CVerifyRun::Load(const std::string& program_folder, const std::string& receipt_path,
                      std::string* error) {
    // rows_ is cleared before anything can fail, so a failed Load leaves nothing for Compare.
    program_folder_ = program_folder;
    receipt_path_ = receipt_path;
    rows_.clear();
    receipt_stu receipt;
    if (!ReadReceipt(receipt_path, &receipt, error)) {
        return false;
    }
    if (!HasColumn(receipt, kSentFilesColumn) || !HasColumn(receipt, kSentShaColumn) ||
        !HasColumn(receipt, kOperationColumn)) {
        *error = "'" + receipt_path + "' has no " + kOperationColumn + ", " + kSentFilesColumn +
                 " or " + kSentShaColumn + " column";
        return false;
    }
    bool any_config = false;
    // A single row from another operation fails the whole receipt.
    for (const receipt_row& row : receipt.rows) {
        // A send-config receipt names the file by its base name only, so the file
        // the devices were sent cannot be found again; only per-device files can.
        if (row.operation != kCustomizeOperation) {
            *error = "'" + receipt_path + "' line " + std::to_string(row.line) + " is of a '" +
                     row.operation +
                     "' run; only the receipt of a customize run names the files that can be "
                     "compared";
            return false;
        }
        std::string name, sha256, reason;
        // Rows whose file cannot be found are kept, and Compare reports them with the reason. Once
        // one file is found, || skips the lookup for the remaining rows.
        any_config = any_config || FindSentConfig(program_folder, row, &name, &sha256, &reason);
    }
    if (!any_config) {
        *error = "'" + receipt_path + "' names no configuration file sent to a device";
        return false;
    }
    rows_ = std::move(receipt.rows);
    return true;
}

std::vector<verify_device_stu> CVerifyRun::Compare(
    const std::vector<reported_wireless_stu>& found) const {
    std::vector<verify_device_stu> results;
    results.reserve(rows_.size());
    for (const receipt_row& row : rows_) {
        verify_device_stu result;
        // Early exits set only the reason; the outcome keeps the value the struct starts with,
        // except for a changed file.
        result.mac = row.mac;
        if (!FindSentConfig(program_folder_, row, &result.config_file, &result.config_sha256,
                            &result.reason)) {
            results.push_back(std::move(result));
            continue;
        }
        const std::string path = program_folder_ + kModifyXmlFolder + "/" + result.config_file;
        std::string content;
        if (!ReadBounded(path, &content, &result.reason)) {
            results.push_back(std::move(result));
            continue;
        }
        // The digests are compared as text, so the recorded one must use the same letter case
        // Sha256Hex writes.
        if (Sha256Hex(content.data(), content.size()) != result.config_sha256) {
            result.outcome = VERIFY_FILE_CHANGED;
            result.reason = "'" + path + "' is no longer the file that was sent (SHA-256)";
            results.push_back(std::move(result));
            continue;
        }
        wireless_values_stu expected;
        if (!ReadWirelessValues(content, path, &expected, &result.reason)) {
            results.push_back(std::move(result));
            continue;
        }
        // A file's values are compared only with the first reported device that has the same MAC.
        const auto device = std::find_if(
            found.begin(), found.end(),
            [&](const reported_wireless_stu& d) { return UpperMac(d.mac) == UpperMac(row.mac); });
        bool any_value = false;
        for (const field_view_stu& field : kFields) {
            const std::optional<std::string>& value = expected.*field.expected;
            if (!value) {
                continue;
            }
            any_value = true;
            // Without a reported device, the loop only learns whether the file sets any value at
            // all.
            if (device == found.end()) {
                continue;
            }
            const std::string reported = TrimTrailingBlanks(*device.*field.reported);
            // Trailing blanks are ignored on both sides; leading blanks still count as a
            // difference.
            if (TrimTrailingBlanks(*value) != reported) {
                result.differing.push_back(
                    {field.name, Shown(*value, field.secret), Shown(reported, field.secret)});
            }
        }
        // A file that sets no value takes precedence over a missing device, and its outcome is
        // left unset, like the other early exits.
        if (!any_value) {
            result.reason = "'" + path + "' sets no SSID or key";
        } else if (device == found.end()) {
            result.outcome = VERIFY_NOT_FOUND;
        } else {
            result.outcome = result.differing.empty() ? VERIFY_VERIFIED : VERIFY_DIFFERS;
        }
        results.push_back(std::move(result));
    }
    return results;
}

std::string CVerifyRun::FormatReceipt(const std::vector<verify_device_stu>& results) const {
    std::string out;
    auto line = [&out](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            out += (i > 0 ? "," : "") + QuoteCsvField(fields[i]);
        }
        out += "\r\n";
    };
    line(std::vector<std::string>(std::begin(kVerifyReceiptColumns),
                                  std::end(kVerifyReceiptColumns)));
    for (const verify_device_stu& result : results) {
        std::string fields;
        for (const verify_field_stu& field : result.differing) {
            // The differing field names are joined with the receipt list separator, which
            // SplitList splits on when such a list is read back.
            fields += (fields.empty() ? "" : std::string(1, kReceiptListSeparator)) + field.name;
        }
        // The field order must follow kVerifyReceiptColumns, written as the header above.
        line({result.mac, VerifyOutcomeText(result.outcome), fields, result.config_file,
              result.config_sha256, VerifyDetail(result), receipt_path_});
    }
    return out;
}

std::string CVerifyRun::WriteReceipt(const std::vector<verify_device_stu>& results,
                                     std::time_t started, std::string* error) const {
    std::string written;
    // The receipt's path is named after the start time and the verify operation; an empty return
    // means the write failed.
    if (!WriteNewFileWhole(program_folder_ + ReceiptRelativePath(started, kVerifyOperation),
                           FormatReceipt(results), &written, error)) {
        return {};
    }
    return written;
}

}  // namespace plindar
