// The customization commands: sheet, check and customize.
#include <filesystem>
#include <iostream>

#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "cli/device_selection.h"
#include "cli/output_paths.h"
#include "content/apply_jobs.h"
#include "content/apply_run.h"
#include "content/batch_rules.h"
#include "content/batch_sheet.h"
#include "content/config_xml.h"
#include "content/logo/logo_image.h"
#include "content/sheet_device_match.h"
#include "records/device_operation.h"
#include "records/fixed_text.h"
#include "records/input_file.h"
#include "records/program_folder.h"

namespace plindar {

namespace {

// What sheet, check and customize share once the segment was scanned.
struct customize_inputs {
    std::vector<std::string> macs;
    custom_value_stu templ{};
    bool wireless_columns = false;
    bool nothing_to_send = false;  // a retry of a receipt whose devices all succeeded
};

// The run customize starts, as far as the command line decides it.
customize_run PlannedRun(const cli_options& options) {
    customize_run run;
    run.program_folder = GetProgramFolder();
    run.chosen_xml = options.config;
    run.sheet_generated = !options.sheet.empty();
    run.mode = options.config.empty() ? 1 : options.logo.empty() ? 2 : 3;
    return run;
}

// Scans, selects the devices and reads the configuration file's template.
int PrepareInputs(cli_session* session, customize_inputs* inputs) {
    const cli_options& options = session->options;
    std::vector<std::string> listed;
    if (int parsed = ParseDeviceList(options.devices, &listed); parsed != EXIT_OK) {
        return parsed;
    }
    // Every input is looked at before the scan, so a wrong path costs no waiting
    // and a FIFO is never opened.
    for (const std::string* input : {&options.config, &options.logo, &options.sheet}) {
        if (input->empty()) {
            continue;
        }
        input_file_check file = CheckInputFile(*input);
        if (file.problem != INPUT_FILE_OK) {
            std::cerr << "plindar-cli: " << TerminalSafe(file.message) << "\n";
            return EXIT_BAD_USAGE;
        }
    }
    if (int apart = CheckOutputsAreNotInputs(options); apart != EXIT_OK) {
        return apart;
    }
    if (NothingLeftToSend(options.devices, listed)) {
        inputs->nothing_to_send = true;
        return EXIT_OK;
    }
    customize_run planned = PlannedRun(options);
    if (!options.logo.empty()) {
        CLogoImage probe;
        if (!probe.LoadImage(options.logo)) {
            std::cerr << TerminalSafe(ImageLoadFailureText(options.logo)) << "\n";
            return EXIT_BAD_USAGE;
        }
        planned.logo_path = PreparedLogoPath(planned.program_folder, probe);
    }
    // What the run would be refused after the scan is refused now: file sizes and
    // the paths the jobs carry, the generated ones in the program folder too. With
    // "all" the devices are not known yet, but a stand-in MAC makes paths as long.
    if (options.command == "customize") {
        const std::vector<std::string> macs =
            listed.empty() ? std::vector<std::string>{kStandInMac} : listed;
        if (std::string refused = CheckCustomizeRun(planned, macs); !refused.empty()) {
            std::cerr << "plindar-cli: " << TerminalSafe(refused) << "\n";
            return EXIT_BAD_USAGE;
        }
    }
    // The template is taken only where the line rules read the file: a sheet is made
    // or read against it. A file sent as it is needs only be well-formed, which
    // CheckCustomizeRun saw to above.
    const bool line_rules = options.command != "customize" || !options.sheet.empty();
    if (!options.config.empty() && line_rules) {
        std::string message;
        if (!ParseTemplateXml(options.config, &inputs->templ, &message)) {
            std::cerr << TerminalSafe(message) << "\n";
            return EXIT_BAD_USAGE;
        }
    }
    if (int scanned = ScanForDevices(session); scanned != EXIT_OK) {
        return scanned;
    }
    if (int selected = SelectDevices(session, listed, &inputs->macs); selected != EXIT_OK) {
        return selected;
    }
    // The sheet has wireless columns when the first device reported its SSIDs, the
    // rule by which it was made; reading it back must assume the same.
    ap_info_stu first{};
    session->store->GetDeviceByMac(inputs->macs.front(), &first);
    inputs->wireless_columns = DecideWirelessColumns(first);
    return EXIT_OK;
}

device_row_reader_fn StoreReader(CSqlManagement* store) {
    return [store](const std::string& mac, ap_info_stu* device) {
        return store->GetDeviceByMac(mac, device);
    };
}

// Reads the filled sheet, checks that its rows are meant for the devices and
// checks every value; the exact message of the first failure is printed and
// EXIT_BAD_USAGE returned. Rows that name other devices are printed and refused
// unless the operator accepted them.
int ReadAndCheckSheet(const cli_options& options, const customize_inputs& inputs,
                      std::vector<custom_value_stu>* records) {
    // A retry from a receipt sends some devices of a run: each takes the row it
    // had in that run, not the row at its place in the shorter list.
    const SheetRowChoice choice =
        IsReceiptSelection(options.devices) ? SHEET_ROWS_BY_MAC : SHEET_ROWS_BY_POSITION;
    sheet_for_devices_stu sheet = ReadBatchSheetForDevices(options.sheet, inputs.templ, inputs.macs,
                                                           inputs.wireless_columns, choice);
    batch_sheet_reading_stu& reading = sheet.reading;
    // A device without a row would be sent an empty one: no option sends that.
    if (std::string missing = MissingSheetRowsText(sheet.match);
        reading.result == BATCH_READ_OK && !missing.empty()) {
        std::cerr << TerminalSafeLines(missing) << "\n";
        return EXIT_BAD_USAGE;
    }
    const sheet_match_stu others = RowsForOtherDevices(sheet.match);
    if (reading.result == BATCH_READ_OK && !others.mismatches.empty()) {
        std::cerr << TerminalSafeLines(SheetMismatchText(others)) << "\n";
        if (!options.accept_sheet_mismatch) {
            std::cerr << "plindar-cli: the batch sheet's rows are not those of the devices; "
                         "correct the sheet or give --accept-sheet-mismatch to send it anyway\n";
            return EXIT_BAD_USAGE;
        }
    }
    if (reading.result != BATCH_READ_OK) {
        std::cerr << TerminalSafe(reading.message.empty() ? reading.error : reading.message)
                  << "\n";
        return EXIT_BAD_USAGE;
    }
    // Cells right of the batch columns are not sent; the operator who typed them
    // there learns it here.
    if (!reading.note.empty()) {
        std::cerr << "plindar-cli: " << TerminalSafe(reading.note) << "\n";
    }
    batch_check check = CheckBatchValues(reading.records, inputs.templ, inputs.wireless_columns);
    if (!check.ok) {
        std::cerr << TerminalSafe(check.message) << "\n";
        return EXIT_BAD_USAGE;
    }
    *records = std::move(reading.records);
    return EXIT_OK;
}

int RunSheet(cli_session* session, const customize_inputs& inputs) {
    batch_sheet_creation_stu created =
        CreateBatchSheet(GetResourceFolder(), GetProgramFolder(), inputs.templ, inputs.macs,
                         StoreReader(session->store));
    if (!created.ok) {
        std::cerr << TerminalSafe(created.message.empty() ? created.error : created.message)
                  << "\n";
        return EXIT_FAILED;
    }
    std::string path = created.path;
    if (!session->options.out.empty()) {
        std::error_code error;
        std::filesystem::copy_file(created.path, session->options.out,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            std::cerr << "plindar-cli: cannot write '" << TerminalSafe(session->options.out)
                      << "': " << error.message() << "\n";
            return EXIT_FAILED;
        }
        path = session->options.out;
    }
    std::cout << "Batch sheet for " << inputs.macs.size()
              << (inputs.macs.size() == 1 ? " device" : " devices") << ": " << TerminalSafe(path)
              << "\n";
    return EXIT_OK;
}

int RunCustomize(cli_session* session, const customize_inputs& inputs) {
    const cli_options& options = session->options;
    customize_run run = PlannedRun(options);
    run.dual_band = inputs.templ.dualBand;
    if (!options.sheet.empty()) {
        if (int checked = ReadAndCheckSheet(options, inputs, &run.records); checked != EXIT_OK) {
            return checked;
        }
        run.columns = SheetColumnsOf(inputs.templ, inputs.wireless_columns);
    }
    if (!options.logo.empty()) {
        std::optional<QPointF> centre;
        if (options.crop) {
            centre = QPointF(options.crop->first, options.crop->second);
        }
        logo_result_stu logo = PrepareLogo(run.program_folder, options.logo, centre);
        if (!logo.ok) {
            std::cerr << TerminalSafe(logo.message) << "\n";
            return EXIT_BAD_USAGE;
        }
        run.logo_path = logo.path;
    }
    apply_start start = session->engine.ApplyRun()->StartCustomize(inputs.macs, run);
    if (!start.ok) {
        std::cerr << TerminalSafe(start.message) << "\n";
        return EXIT_BAD_USAGE;
    }
    for (const std::string& warning : start.warnings) {
        std::cerr << "plindar-cli: " << TerminalSafeLines(warning) << "\n";
    }
    for (const std::string& mac : start.failed) {
        std::cerr << "plindar-cli: nothing was sent to " << mac << "\n";
    }
    for (const std::string& mac : start.not_started) {
        std::cerr << "plindar-cli: could not start a worker for " << mac << "\n";
    }
    FollowRun(session);
    return PrintOutcome(session, ColumnsOfJob(JobKindForCustomizeMode(run.mode)));
}

}  // namespace

int RunCustomizeCommand(cli_session* session) {
    customize_inputs inputs;
    if (int prepared = PrepareInputs(session, &inputs); prepared != EXIT_OK) {
        return prepared;
    }
    if (inputs.nothing_to_send) {
        return EXIT_OK;
    }
    const std::string& command = session->options.command;
    if (command == "sheet") {
        return RunSheet(session, inputs);
    }
    if (command == "check") {
        std::vector<custom_value_stu> records;
        int checked = ReadAndCheckSheet(session->options, inputs, &records);
        if (checked == EXIT_OK) {
            std::cout << "ok\n";
        }
        return checked;
    }
    return RunCustomize(session, inputs);
}

}  // namespace plindar
