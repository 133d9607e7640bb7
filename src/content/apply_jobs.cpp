// Apply runs: statuses first, then one worker per device.
#include "content/apply_jobs.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>

#include "content/config_xml.h"
#include "protocol/ac_transmit_manage.h"
#include "protocol/frame_format.h"
#include "records/device_operation.h"
#include "records/device_result.h"
#include "records/diagnostic_log.h"
#include "records/input_file.h"
#include "records/sql_management.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

bool SendsLogo(TransmitJobKind kind) {
    return JobRuns(kind, OPERATION_LOGO);
}
bool SendsPara(TransmitJobKind kind) {
    return JobRuns(kind, OPERATION_PARA);
}

// Called for device i just before its worker starts, to finish its own copy of the
// job. False: the device is sent nothing and its operations fail.
using prepare_job_fn = std::function<bool(size_t i, const std::string& mac_text,
                                          transmit_job_stu* job, apply_start* outcome)>;

// Operation names of runs, as receipts name them.
constexpr char kRunAntiTheft[] = "antitheft";
constexpr char kRunLogo[] = "logo";
constexpr char kRunConfig[] = "config";
constexpr char kRunCustomize[] = "customize";

// Opens the run on the workers' progress board, so its receipt can be written
// from what the run was asked to do.
void BeginRun(AcTransmitManage& manager, const std::vector<std::string>& selected_macs,
              TransmitJobKind kind, const char* operation, const antitheft_values* antitheft) {
    transmit_run_stu run;
    run.operation = operation;
    run.job_kind = kind;
    run.devices = selected_macs;
    run.started = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (antitheft != nullptr) {
        // Everything but the lock code, which no record of a run may hold.
        run.antitheft = true;
        run.antitheft_enable = antitheft->enable;
        run.ac_name = antitheft->ac_name;
        // The DNS as the devices receive it, not as it was typed.
        run.dns1 = std::string(DnsAsSent(antitheft->primary_dns));
        run.dns2 = std::string(DnsAsSent(antitheft->secondary_dns));
    }
    manager.GetTransmitWorkers().Progress().BeginRun(std::move(run));
}

// Marks each device "Operating" on the operations its job will run and starts its
// worker, in list order.
apply_start StartJobs(AcTransmitManage& manager, CSqlManagement& store,
                      const std::vector<std::string>& selected_macs,
                      const transmit_job_stu& prototype, const prepare_job_fn& prepare = nullptr) {
    apply_start outcome;
    outcome.ok = true;
    store.ResetAllStatuses();
    mac_address adapter = manager.GetAdapterMac();
    TransmitJobKind kind = static_cast<TransmitJobKind>(prototype.kind);
    // Every status first, in one store transaction per operation: a batch of
    // hundreds is marked at once instead of one write each, before any worker
    // can report.
    std::vector<std::string> valid;
    for (const std::string& mac_text : selected_macs) {
        mac_address ignored;
        if (ParseMacText(mac_text, &ignored)) {
            valid.push_back(mac_text);
        }
    }
    const job_operations_stu operations = OperationsOfJob(kind);
    for (size_t i = 0; i < operations.count; ++i) {
        store.SetStatuses(operations.list[i], valid, STATUS_OPERATING);
    }
    for (size_t i = 0; i < selected_macs.size(); ++i) {
        const std::string& mac_text = selected_macs[i];
        transmit_job_stu job = prototype;
        if (prepare && !prepare(i, mac_text, &job, &outcome)) {
            for (size_t k = 0; k < operations.count; ++k) {
                store.SetStatuses(operations.list[k], {mac_text}, STATUS_TRANSMIT_FAIL);
            }
            outcome.failed.push_back(mac_text);
            continue;
        }
        mac_address device;
        if (!ParseMacText(mac_text, &device)) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "selected device '%s' is not a MAC text",
                             mac_text.c_str());
            outcome.not_started.push_back(mac_text);
            continue;
        }
        transmit_job_stu header = MakeTransmitJob(device, adapter, kind);
        CopyJobAddressing(header, &job);
        if (manager.StartTransmitJob(job)) {
            outcome.started.push_back(mac_text);
        } else {
            outcome.not_started.push_back(mac_text);
        }
    }
    return outcome;
}

constexpr char kLogoPathTooLong[] = "The logo file path is too long!";
constexpr char kParaPathTooLong[] = "The configuration file path is too long!";

}  // namespace

std::string CheckJobPath(const std::string& path, TransmitJobKind kind) {
    transmit_job_stu probe{};
    const bool logo = kind == JOB_LOGO;
    if (!SetJobText(logo ? probe.logo_path : probe.para_path, path)) {
        return TranslateText(logo ? kLogoPathTooLong : kParaPathTooLong);
    }
    return {};
}

std::string CheckFileToSend(const std::string& path, TransmitJobKind kind) {
    if (std::string refused = CheckJobPath(path, kind); !refused.empty()) {
        return refused;
    }
    input_file_check file = CheckInputFile(path);
    if (file.problem != INPUT_FILE_OK) {
        return file.message;
    }
    // Past this the sequence numbers wrap and the device keeps only the last part.
    if (file.size > kMaxTransferBytes) {
        return "'" + path + "' " +
               TranslateText(
                   "is larger than one transfer can carry (at most 67107840 bytes, "
                   "65535 chunks of 1024 bytes)");
    }
    return {};
}

apply_start SendAntiTheftCommand(AcTransmitManage& manager, CSqlManagement& store,
                                 const std::vector<std::string>& selected_macs,
                                 const antitheft_values& values) {
    std::string command = BuildAntiTheftCommand(values);
    transmit_job_stu prototype = MakeTransmitJob({}, {}, JOB_ANTITHEFT);
    if (!AntiTheftCommandFits(command) || !SetJobText(prototype.command, command)) {
        apply_start refused;
        refused.message = TranslateText("The anti-theft command is too long to be sent!");
        return refused;
    }
    BeginRun(manager, selected_macs, JOB_ANTITHEFT, kRunAntiTheft, &values);
    return StartJobs(manager, store, selected_macs, prototype);
}

apply_start SendFiles(AcTransmitManage& manager, CSqlManagement& store,
                      const std::vector<std::string>& selected_macs, TransmitJobKind kind,
                      const std::string& logo_path, const std::string& para_path) {
    transmit_job_stu prototype = MakeTransmitJob({}, {}, kind);
    apply_start refused;
    if (SendsLogo(kind)) {
        refused.message = CheckFileToSend(logo_path, JOB_LOGO);
        SetJobText(prototype.logo_path, logo_path);
    }
    if (refused.message.empty() && SendsPara(kind)) {
        refused.message = CheckFileToSend(para_path, JOB_PARA);
        SetJobText(prototype.para_path, para_path);
    }
    if (!refused.message.empty()) {
        return refused;
    }
    BeginRun(manager, selected_macs, kind,
             kind == JOB_LOGO   ? kRunLogo
             : kind == JOB_PARA ? kRunConfig
                                : kRunCustomize,
             nullptr);
    return StartJobs(manager, store, selected_macs, prototype);
}

namespace {

// CheckCustomizeRun, keeping the chosen configuration file as it was read and
// checked in `source`, so that a run starts from exactly what passed.
std::string CheckRun(const customize_run& run, const std::vector<std::string>& macs,
                     config_xml_source_stu* source) {
    const TransmitJobKind kind = JobKindForCustomizeMode(run.mode);
    if (SendsLogo(kind)) {
        const bool written = CheckInputFile(run.logo_path).problem != INPUT_FILE_MISSING;
        if (std::string refused = written ? CheckFileToSend(run.logo_path, JOB_LOGO)
                                          : CheckJobPath(run.logo_path, JOB_LOGO);
            !refused.empty()) {
            return refused;
        }
    }
    // Each device's file is made from the chosen one, so the chosen one is held to
    // the limits, and to what an XML parser reads in it, before any device is touched.
    if (SendsPara(kind)) {
        if (std::string refused = CheckFileToSend(run.chosen_xml, JOB_PARA); !refused.empty()) {
            return refused;
        }
        *source = LoadConfigXmlSource(run.chosen_xml, run.sheet_generated);
        if (!source->ok) {
            return source->message;
        }
    }
    for (const std::string& mac : macs) {
        if (std::string refused = CheckJobPath(DeviceXmlPath(run.program_folder, mac), JOB_PARA);
            !refused.empty()) {
            return refused;
        }
    }
    return {};
}

}  // namespace

std::string CheckCustomizeRun(const customize_run& run, const std::vector<std::string>& macs) {
    config_xml_source_stu source;
    return CheckRun(run, macs, &source);
}

apply_start StartCustomizeJobs(AcTransmitManage& manager, CSqlManagement& store,
                               const std::vector<std::string>& selected_macs,
                               const customize_run& run) {
    TransmitJobKind kind = JobKindForCustomizeMode(run.mode);
    transmit_job_stu probe = MakeTransmitJob({}, {}, kind);
    apply_start outcome;
    // Every file must be there and every path fit its job field before anything is
    // written or started; a logo is never written here, so it must exist by now.
    if (SendsLogo(kind)) {
        outcome.message = CheckFileToSend(run.logo_path, JOB_LOGO);
    }
    // The configuration file is read and checked once for the whole run: the
    // source kept here is what every device's file is made from.
    config_xml_source_stu source;
    if (outcome.message.empty()) {
        outcome.message = CheckRun(run, selected_macs, &source);
    }
    if (!outcome.message.empty()) {
        return outcome;
    }
    if (SendsLogo(kind)) {
        SetJobText(probe.logo_path, run.logo_path);
    }

    if (!SendsPara(kind)) {
        BeginRun(manager, selected_macs, kind, kRunCustomize, nullptr);
        return StartJobs(manager, store, selected_macs, probe);
    }
    custom_value_stu empty;
    std::memset(&empty, 0, sizeof(empty));
    BeginRun(manager, selected_macs, kind, kRunCustomize, nullptr);
    // Device i's file is written and checked just before its worker starts.
    return StartJobs(
        manager, store, selected_macs, probe,
        [&](size_t i, const std::string& mac_text, transmit_job_stu* job, apply_start* started) {
            const custom_value_stu& values = i < run.records.size() ? run.records[i] : empty;
            xml_write_result written = WriteDeviceXml(run.program_folder, source, run.dual_band,
                                                      run.columns, values, mac_text);
            if (!written.ok) {
                started->warnings.push_back(mac_text + ": " + written.message);
                return false;
            }
            SetJobText(job->para_path, written.path);
            return true;
        });
}

}  // namespace plindar
