// Lookups in the table of device operations.
#include "records/device_operation.h"

namespace plindar {

const device_operation_stu* OperationOfFrameType(uint16_t type) {
    // A linear scan that returns the first entry with this frame type, or null when none has it.
    for (const device_operation_stu& operation : kDeviceOperations) {
        if (operation.frame_type == type) {
            return &operation;
        }
    }
    return nullptr;
}

const device_operation_stu* OperationCarriedBy(uint16_t type, uint16_t code) {
    const device_operation_stu* operation = OperationOfFrameType(type);
    // The frame type and the content code must both match.
    return operation != nullptr && operation->content_code == code ? operation : nullptr;
}

const device_operation_stu* OperationReportedBy(uint16_t type, uint16_t code, bool* success) {
    const device_operation_stu* operation = OperationOfFrameType(type);
    if (operation == nullptr ||
        (code != operation->success_code && code != operation->failure_code)) {
        return nullptr;  // acknowledgements, content frames, discovery, unknown frames
    }
    *success = code == operation->success_code;
    return operation;
}

job_operations_stu OperationsOfJob(int32_t kind) {
    for (const device_operation_stu& operation : kDeviceOperations) {
        if (operation.job_kind == kind) {
            // The first entry with this job kind gives a single operation.
            return {{operation.operation}, 1};
        }
    }
    // The logo goes first; the configuration file follows whatever became of it.
    return {{OPERATION_LOGO, OPERATION_PARA}, 2};
}

bool JobRuns(int32_t kind, DeviceOperation operation) {
    const job_operations_stu operations = OperationsOfJob(kind);
    for (size_t i = 0; i < operations.count; ++i) {
        if (operations.list[i] == operation) {
            return true;
        }
    }
    return false;
}

TransmitJobKind JobKindForCustomizeMode(int mode) {
    for (const device_operation_stu& operation : kDeviceOperations) {
        // A mode of 0 never matches, so it, like any mode no entry has, falls to
        // JOB_LOGO_AND_PARA.
        if (operation.customize_mode != 0 && operation.customize_mode == mode) {
            return operation.job_kind;
        }
    }
    return JOB_LOGO_AND_PARA;
}

}  // namespace plindar
