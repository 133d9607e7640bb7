// The verify command: a scan, then each device's reported SSIDs and keys compared
// with the configuration file the last customization sent it.
#include <chrono>
#include <iostream>

#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "content/verify_run.h"
#include "records/program_folder.h"

namespace plindar {

namespace {

// Prints one table row per device, then "N of M devices verified."; the receipt line appears only
// when a receipt was written.
void PrintText(const std::vector<verify_device_stu>& results, const std::string& checked,
               const std::string& receipt, size_t verified) {
    std::vector<std::vector<std::string>> rows = {{"MAC", "Result", "Detail"}};
    for (const verify_device_stu& result : results) {
        rows.push_back({TerminalSafe(result.mac), VerifyOutcomeText(result.outcome),
                        TerminalSafe(VerifyDetail(result))});
    }
    std::cout << "Checked against " << TerminalSafe(checked) << "\n"
              << FormatTable(rows) << verified << " of " << results.size()
              << (results.size() == 1 ? " device" : " devices") << " verified.\n";
    if (!receipt.empty()) {
        std::cout << "Receipt: " << TerminalSafe(receipt) << "\n";
    }
}

// "fields" holds the names of the differing fields; "receipt" is null when none was written, as in
// {"checked_receipt": "...", "devices": [], "total": 0, "verified": 0, "receipt": null}.
void PrintJson(const std::vector<verify_device_stu>& results, const std::string& checked,
               const std::string& receipt, size_t verified) {
    std::cout << "{\"checked_receipt\": " << JsonString(checked) << ", \"devices\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const verify_device_stu& result = results[i];
        std::cout << (i ? ",\n  " : "\n  ") << "{\"mac\": " << JsonString(result.mac)
                  << ", \"result\": " << JsonString(VerifyOutcomeText(result.outcome))
                  << ", \"fields\": [";
        for (size_t f = 0; f < result.differing.size(); ++f) {
            std::cout << (f ? ", " : "") << JsonString(result.differing[f].name);
        }
        std::cout << "], \"detail\": " << JsonString(VerifyDetail(result)) << "}";
    }
    std::cout << (results.empty() ? "]" : "\n]") << ", \"total\": " << results.size()
              << ", \"verified\": " << verified
              << ", \"receipt\": " << (receipt.empty() ? std::string("null") : JsonString(receipt))
              << "}\n";
}

}  // namespace

// Order: choose the receipt, load it, scan, read the store, compare, write a new receipt, print,
// then pick the status. The status is EXIT_OK only when every device verified, which is also true
// of an empty result (0 of 0). A failed receipt write gives EXIT_RECORD_FAILED, but only after the
// results are printed.
int RunVerifyCommand(cli_session* session) {
    // Taken before the scan's wait, so the new receipt records when the run began.
    const std::time_t started =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::string& folder = GetProgramFolder();
    std::string checked = session->options.receipt;
    if (checked.empty()) {
        // Without --receipt, the newest customize receipt in the program folder is used; if there
        // is none, nothing is scanned.
        checked = NewestCustomizationReceipt(folder);
        if (checked.empty()) {
            std::cerr << "plindar-cli: there is no customize receipt under "
                      << TerminalSafe(folder + kReceiptFolder)
                      << "; run customize first or name one with --receipt FILE\n";
            return EXIT_BAD_USAGE;
        }
    }
    // The receipt is read before the scan, so that a wrong one costs no scan.
    CVerifyRun run;
    std::string error;
    if (!run.Load(folder, checked, &error)) {
        std::cerr << "plindar-cli: " << TerminalSafe(error) << "\n";
        return EXIT_BAD_USAGE;
    }
    if (int scanned = ScanForDevices(session); scanned != EXIT_OK) {
        return scanned;
    }
    std::vector<ap_info_stu> devices;
    int total = 0, successes = 0, failures = 0;
    if (!session->store->QueryDevices(&devices, &total, &successes, &failures, true, SORT_BY_MAC,
                                      "")) {
        std::cerr << "plindar-cli: cannot read the results store: "
                  << TerminalSafe(session->store->LastError()) << "\n";
        return EXIT_FAILED;
    }
    const std::vector<verify_device_stu> results = run.Compare(ReportedWireless(devices));
    const size_t verified = CountOutcomes(results)[VERIFY_VERIFIED];
    // An empty return means the write failed, and error then holds why; the results are printed
    // either way.
    const std::string receipt = run.WriteReceipt(results, started, &error);
    if (session->options.json) {
        PrintJson(results, checked, receipt, verified);
    } else {
        PrintText(results, checked, receipt, verified);
    }
    if (receipt.empty()) {
        std::cerr << "plindar-cli: " << TerminalSafe(error) << "\n";
        return EXIT_RECORD_FAILED;
    }
    return verified == results.size() ? EXIT_OK : EXIT_FAILED;
}

}  // namespace plindar
