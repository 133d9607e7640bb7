// The one table of the three operations a device is given (configuration file,
// logo, anti-theft): what each is called on the wire, in the run log, in the
// results store and in a transmit job. Every mapping between those reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/device_result.h"
#include "records/frame_codes.h"
#include "records/run_log.h"
#include "records/sql_management.h"

namespace plindar {

// What a transmit job sends; the kind of a job that runs one operation alone is
// that operation's bit. Any kind that is not one of these sends both files.
enum TransmitJobKind : int32_t {
    JOB_LOGO = 1,
    JOB_PARA = 2,
    JOB_LOGO_AND_PARA = 3,  // also what any unknown kind does
    JOB_ANTITHEFT = 4,
};

// How an operation's content travels: a file chunk by chunk, or a text in one frame.
enum OperationContent {
    CONTENT_FILE,
    CONTENT_TEXT,
};

struct device_operation_stu {
    DeviceOperation operation;
    uint16_t frame_type;    // type field of every frame of the operation
    uint16_t content_code;  // code of the frames that carry its content
    OperationContent content;
    // The device's result report: its codes and the status a failure leaves.
    uint16_t success_code;
    uint16_t failure_code;
    DeviceStatus failure_status;
    RunLogKind run_log_kind;
    status_columns_stu status_columns;  // the store's code and text columns
    int32_t ap_info_stu::*status_field;
    // The store's setter for the status a result report brings.
    bool (CSqlManagement::*set_status)(const std::string& mac, int status);
    TransmitJobKind job_kind;
    int customize_mode;  // the customization mode that sends it alone; 0 for none
};

// Indexed by DeviceOperation.
inline constexpr device_operation_stu kDeviceOperations[] = {
    {OPERATION_PARA,
     FRAME_TYPE_PARA,
     CODE_PARA_FILE,
     CONTENT_FILE,
     CODE_PARA_OK,
     CODE_PARA_FAIL,
     STATUS_OPERATE_FAIL,
     RUN_LOG_PARA,
     {"ap_para_status", "ap_para_status_str"},
     &ap_info_stu::para_status,
     &CSqlManagement::SetParaStatus,
     JOB_PARA,
     2},
    {OPERATION_LOGO,
     FRAME_TYPE_LOGO,
     CODE_LOGO_FILE,
     CONTENT_FILE,
     CODE_LOGO_OK,
     CODE_LOGO_FAIL,
     STATUS_OPERATE_FAIL,
     RUN_LOG_LOGO,
     {"ap_logo_status", "ap_logo_status_str"},
     &ap_info_stu::logo_status,
     &CSqlManagement::SetLogoStatus,
     JOB_LOGO,
     1},
    // A refused anti-theft command means the device is bound to another lock code.
    {OPERATION_ANTITHEFT,
     FRAME_TYPE_ANTITHEFT,
     CODE_ANTITHEFT_CMD,
     CONTENT_TEXT,
     CODE_ANTITHEFT_OK,
     CODE_ANTITHEFT_FAIL,
     STATUS_LOCKCODE_MISMATCH,
     RUN_LOG_ANTITHEFT,
     {"ap_antitheft_status", "ap_antitheft_status_str"},
     &ap_info_stu::antitheft_status,
     &CSqlManagement::SetAntiTheftStatus,
     JOB_ANTITHEFT,
     0},
};
static_assert(kDeviceOperations[OPERATION_PARA].operation == OPERATION_PARA &&
              kDeviceOperations[OPERATION_LOGO].operation == OPERATION_LOGO &&
              kDeviceOperations[OPERATION_ANTITHEFT].operation == OPERATION_ANTITHEFT);

constexpr const device_operation_stu& OperationOf(DeviceOperation operation) {
    return kDeviceOperations[operation];
}

// The operation whose frames have this type; nullptr for discovery and unknown types.
const device_operation_stu* OperationOfFrameType(uint16_t type);

// The operation whose content a frame with this type and code carries, or nullptr.
const device_operation_stu* OperationCarriedBy(uint16_t type, uint16_t code);

// The operation a device's result report is about, and in `*success` whether it
// went through; nullptr for every frame that is not a result report.
const device_operation_stu* OperationReportedBy(uint16_t type, uint16_t code, bool* success);

// The operations a job of `kind` runs, in the order they are sent.
struct job_operations_stu {
    DeviceOperation list[2];
    size_t count;
};
job_operations_stu OperationsOfJob(int32_t kind);
bool JobRuns(int32_t kind, DeviceOperation operation);

// The job kind a customization mode sends: 1 logo only, 2 configuration only,
// anything else both.
TransmitJobKind JobKindForCustomizeMode(int mode);

}  // namespace plindar
