// Starting an apply run: the store is reset, each selected device's operations
// are marked "Operating" and one transmit worker is started per device.
#pragma once

#include <string>
#include <vector>

#include "content/antitheft_command.h"
#include "content/config_xml.h"
#include "content/custom_value.h"
#include "protocol/transmit_job.h"

namespace plindar {

class AcTransmitManage;
class CSqlManagement;

struct apply_start {
    bool ok = false;                       // false: nothing was touched (see message)
    std::string message;                   // why the run could not start
    std::vector<std::string> started;      // MAC texts whose worker runs
    std::vector<std::string> not_started;  // MAC texts left at "Operating"
    std::vector<std::string> warnings;     // per-device problems, each with its MAC text
    // MAC texts sent nothing because their content could not be made (the reason is
    // in `warnings`); their operations are marked "Transmit fail".
    std::vector<std::string> failed;
};

// What a customization run sends: the chosen files, the batch sheet's records
// (row i for device i, in the selected order) and the template's band flag.
struct customize_run {
    std::string program_folder;
    std::string chosen_xml;  // empty in mode 1
    std::string logo_path;   // empty in mode 2
    int mode = 3;            // 1 logo only, 2 configuration only, else both
    bool sheet_generated = false;
    int dual_band = 0;
    // The values the sheet has columns for (SheetColumnsOf the template); the others
    // keep what the chosen file holds.
    sheet_columns_stu columns = AllColumnsCarried();
    std::vector<custom_value_stu> records;
};

// Sends the anti-theft command built from `values` to every selected device. The
// values must have passed ValidateAntiTheftInput; a command that does not fit
// the job's field is refused before any device is touched.
apply_start SendAntiTheftCommand(AcTransmitManage& manager, CSqlManagement& store,
                                 const std::vector<std::string>& selected_macs,
                                 const antitheft_values& values);

// Why `path` cannot be sent as the logo (JOB_LOGO) or configuration file (JOB_PARA):
// it is not a readable regular file, is longer than one transfer can carry, or its
// path does not fit the job. Translated; empty when
// it can be sent. Front ends call it before a scan; SendFiles and StartCustomizeJobs call it again.
std::string CheckFileToSend(const std::string& path, TransmitJobKind kind);

// Why `path` does not fit the logo (JOB_LOGO) or configuration (JOB_PARA) path of
// a job. Translated; empty when it fits. Looks at the text only, so that a path
// still to be written can be checked.
std::string CheckJobPath(const std::string& path, TransmitJobKind kind);

// Stands for the devices while they are not known (before a scan): every MAC text
// has its length, so a path made from it is as long as any device's.
inline constexpr char kStandInMac[] = "00:00:00:00:00:00";

// Why a customization run for `macs` cannot start, found without writing anything:
// the logo it sends (held to CheckFileToSend, or to CheckJobPath alone while it is
// still to be written), the chosen configuration file as CheckFileToSend has it
// (a missing one stays a per-device warning), and the path of each device's file
// in ModifyXml; a configuration file is read and checked with the XML parser
// (well-formed always, laid out for the line rules when personalised). Translated;
// empty when it can start. A front end calls it before
// its scan, with {kStandInMac} when the devices are not known yet, so that no
// input costs a scan; StartCustomizeJobs calls it again.
std::string CheckCustomizeRun(const customize_run& run, const std::vector<std::string>& macs);

// Sends a logo and/or a configuration file, the same to every selected device:
// `kind` says which (JOB_LOGO, JOB_PARA or JOB_LOGO_AND_PARA). A file that
// CheckFileToSend refuses is refused before any device is touched.
apply_start SendFiles(AcTransmitManage& manager, CSqlManagement& store,
                      const std::vector<std::string>& selected_macs, TransmitJobKind kind,
                      const std::string& logo_path, const std::string& para_path);

// Starts a customization run: for each device in turn its configuration file is
// written into ModifyXml/ (rewritten with its sheet row, or copied) before its
// worker starts. A run that CheckCustomizeRun refuses, or whose logo CheckFileToSend
// refuses, touches nothing. A device whose file cannot be written, or does not hold
// exactly its values once written, is sent nothing: it is listed in `failed` with
// the reason in `warnings`, and the other devices go on.
apply_start StartCustomizeJobs(AcTransmitManage& manager, CSqlManagement& store,
                               const std::vector<std::string>& selected_macs,
                               const customize_run& run);

}  // namespace plindar
