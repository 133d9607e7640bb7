// --devices failed:RECEIPT and --devices @FILE.
#include "cli/device_selection.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "protocol/mac_text.h"
#include "records/input_file.h"
#include "records/receipt_reader.h"
#include "records/text_trim.h"

namespace plindar {

namespace {

// A line whose first non-blank character is this is skipped; TrimText runs first, so an indented "
// # spare units" is skipped as well.
constexpr char kCommentStart = '#';
// A list of MACs one a line is a few kilobytes even for a large batch.
constexpr uint64_t kMaxListFileBytes = 1024 * 1024;

// A linear search that also covers MACs already in the vector before this read, so a MAC named
// twice, or already selected, keeps only its first place in the order.
void AddOnce(const std::string& mac, std::vector<std::string>* macs) {
    if (std::find(macs->begin(), macs->end(), mac) == macs->end()) {
        macs->push_back(mac);
    }
}

}  // namespace

bool IsReceiptSelection(const std::string& devices) {
    return devices.starts_with(kReceiptSelectionPrefix);
}

int ReadReceiptSelection(const std::string& path, std::vector<std::string>* macs) {
    receipt_stu receipt;
    std::string error;
    if (!ReadReceipt(path, &receipt, &error)) {
        std::cerr << "plindar-cli: " << TerminalSafe(error) << "\n";
        return EXIT_BAD_USAGE;
    }
    // Each MAC is parsed and then written again by FormatMacText, so two spellings of one address
    // that differ only in letter case or surrounding blanks become one text and AddOnce keeps one.
    for (const receipt_row& row : UnsuccessfulRows(receipt)) {
        mac_address mac;
        // One bad row ends the whole read with EXIT_BAD_USAGE; MACs appended from earlier rows
        // stay in the vector.
        if (!ParseMacText(TrimText(row.mac), &mac)) {
            std::cerr << "plindar-cli: " << TerminalSafe(path) << ", line " << row.line << ": '"
                      << TerminalSafe(row.mac) << "' is not a MAC address\n";
            return EXIT_BAD_USAGE;
        }
        AddOnce(FormatMacText(mac), macs);
    }
    return EXIT_OK;
}

int ReadListFileSelection(const std::string& path, std::vector<std::string>* macs) {
    // Looked at before it is opened: opening a FIFO for reading waits for a writer,
    // and SIGINT and SIGTERM are blocked for the signal descriptor by now, so
    // nothing would end that wait.
    const input_file_check file = CheckInputFile(path);
    if (file.problem != INPUT_FILE_OK) {
        std::cerr << "plindar-cli: the device list " << TerminalSafe(file.message) << "\n";
        return EXIT_BAD_USAGE;
    }
    // The size comes from the check made before opening, so a 2 MB file is refused without being
    // read line by line.
    if (file.size > kMaxListFileBytes) {
        std::cerr << "plindar-cli: the device list '" << TerminalSafe(path)
                  << "' is too large to be one\n";
        return EXIT_BAD_USAGE;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "plindar-cli: cannot read the device list '" << TerminalSafe(path) << "'\n";
        return EXIT_BAD_USAGE;
    }
    std::string line;
    size_t number = 0;
    // Measured from the size on entry so MACs from an earlier call don't count; a list whose every
    // MAC was already selected also counts as naming no device.
    size_t before = macs->size();
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the printed number is the line's
        // place in the file as an editor shows it.
        ++number;
        const std::string_view text = TrimText(line);
        if (text.empty() || text.front() == kCommentStart) {
            continue;
        }
        mac_address mac;
        if (!ParseMacText(text, &mac)) {
            std::cerr << "plindar-cli: " << TerminalSafe(path) << ", line " << number << ": '"
                      << TerminalSafe(text)
                      << "' is not a MAC address (write it as 02:5A:00:00:00:01)\n";
            return EXIT_BAD_USAGE;
        }
        AddOnce(FormatMacText(mac), macs);
    }
    if (macs->size() == before) {
        std::cerr << "plindar-cli: the device list '" << TerminalSafe(path)
                  << "' names no device\n";
        return EXIT_BAD_USAGE;
    }
    return EXIT_OK;
}

}  // namespace plindar
