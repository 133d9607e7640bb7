// Outputs checked against inputs by device and inode.
#include "cli/output_paths.h"

#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_output.h"
#include "cli/device_selection.h"
#include "records/input_file.h"

namespace plindar {

namespace {

// The file --devices reads, or empty when it names the devices itself.
std::string DeviceSelectionFile(const std::string& devices) {
    // For "failed:runs/r.txt" this gives "runs/r.txt", for "@list.txt" it gives "list.txt"; a
    // plain list of MACs gives an empty path and takes no part in the comparison.
    if (IsReceiptSelection(devices)) {
        return devices.substr(std::strlen(kReceiptSelectionPrefix));
    }
    if (devices.starts_with(kListFileSelectionPrefix)) {
        return devices.substr(std::strlen(kListFileSelectionPrefix));
    }
    return {};
}

}  // namespace

// Each output that is set is checked against each input that is set; the first match prints one
// message and stops. Empty paths are skipped on both sides, so options left unset never match each
// other.
int CheckOutputsAreNotInputs(const cli_options& options) {
    const std::pair<const char*, std::string> outputs[] = {
        {"--out", options.out},
        {"--receipt", options.receipt},
    };
    const std::pair<const char*, std::string> inputs[] = {
        {"--file", options.file},
        {"--config", options.config},
        {"--logo", options.logo},
        {"--sheet", options.sheet},
        {"--devices", DeviceSelectionFile(options.devices)},
    };
    for (const auto& [output_option, output] : outputs) {
        if (output.empty()) {
            continue;
        }
        for (const auto& [input_option, input] : inputs) {
            // Compared as files rather than as texts, so "./a" against "a", or a hard link to an
            // input, is caught.
            if (!input.empty() && IsSameFile(output, input)) {
                std::cerr << "plindar-cli: " << output_option << " '" << TerminalSafe(output)
                          << "' is the same file as an input (" << input_option
                          << "); choose another path\n";
                return EXIT_BAD_USAGE;
            }
        }
    }
    return EXIT_OK;
}

}  // namespace plindar
