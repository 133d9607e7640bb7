// Verification of a customization: each device's reported SSIDs and keys compared
// with the configuration file the run's receipt says it was sent.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "records/device_result.h"
#include "records/receipt.h"

namespace plindar {

enum VerifyOutcome {
    VERIFY_VERIFIED,      // every value the file sets is what the device reports
    VERIFY_DIFFERS,       // the device reports another value for some field
    VERIFY_NOT_FOUND,     // the scan did not find the device
    VERIFY_FILE_CHANGED,  // the file is no longer the one sent (SHA-256)
    VERIFY_NOT_CHECKED,   // nothing to compare: no file sent, missing, unreadable
};
inline constexpr size_t kVerifyOutcomeCount = VERIFY_NOT_CHECKED + 1;

// "verified", "differs", "not found", "file changed", "not checked".
const char* VerifyOutcomeText(VerifyOutcome outcome);

// What a device reported in its discovery answer, as the scan stored it.
struct reported_wireless_stu {
    std::string mac;
    std::string ssid2;
    std::string ssid5;
    std::string wpakey2;
    std::string wpakey5;
};

// One field whose reported value is not the file's; keys as MaskedKey shows them.
struct verify_field_stu {
    std::string name;  // ssid2, ssid5, wpakey2, wpakey5
    std::string expected;
    std::string reported;
};

struct verify_device_stu {
    std::string mac;
    VerifyOutcome outcome = VERIFY_NOT_CHECKED;
    std::string config_file;    // as the receipt names it
    std::string config_sha256;  // as the receipt gives it
    std::vector<verify_field_stu> differing;
    std::string reason;  // why a file was not compared; empty otherwise
};

// What each device of the results store reported, as Compare takes it.
std::vector<reported_wireless_stu> ReportedWireless(const std::vector<ap_info_stu>& devices);

// What the operator reads beside a device's outcome: the fields that differ (keys
// masked) or why nothing was compared; empty for a device verified or not found.
std::string VerifyDetail(const verify_device_stu& result);

// How many devices ended with each outcome, indexed by VerifyOutcome.
using verify_counts = std::array<size_t, kVerifyOutcomeCount>;
verify_counts CountOutcomes(const std::vector<verify_device_stu>& results);

// Column names of a verification receipt, in order.
inline constexpr const char* kVerifyReceiptColumns[] = {
    "mac", "result", "fields", "config_file", "config_sha256", "detail", "customize_receipt",
};

// Operation name in a verification receipt's file name.
inline constexpr char kVerifyOperation[] = "verify";

// A key shown without giving it away: its first and last character and its length
// ("a…z (12 characters)"); a key of fewer than four characters by its length alone.
std::string MaskedKey(std::string_view key);

// One line saying what differs: "ssid2 'A' reported 'B'; wpakey5 ...".
std::string DescribeDifferences(const std::vector<verify_field_stu>& fields);

// The newest receipt of a customize run under `program_folder`'s Receipts folder
// (by the date and time its path gives); empty when there is none.
std::string NewestCustomizationReceipt(const std::string& program_folder);

class CVerifyRun {
public:
    // Reads the receipt of a customize run. False, with a message naming the file,
    // when it cannot be read, is of another operation, or sent no device a
    // configuration file.
    bool Load(const std::string& program_folder, const std::string& receipt_path,
              std::string* error);

    const std::string& ReceiptPath() const { return receipt_path_; }

    // One result per device of the receipt, in its order. Each file is read again
    // here and trusted only when its SHA-256 is still the one sent.
    std::vector<verify_device_stu> Compare(const std::vector<reported_wireless_stu>& found) const;

    // The verification's own receipt, one row per device.
    std::string FormatReceipt(const std::vector<verify_device_stu>& results) const;

    // Writes it whole under the program folder's Receipts folder as the receipt of a
    // verification started at `started`; the path written, or empty with the reason.
    std::string WriteReceipt(const std::vector<verify_device_stu>& results, std::time_t started,
                             std::string* error) const;

private:
    std::string program_folder_;
    std::string receipt_path_;
    std::vector<receipt_row> rows_;
};

}  // namespace plindar
