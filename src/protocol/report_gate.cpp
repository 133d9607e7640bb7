// Which result reports of a device an apply run believes.
#include "protocol/report_gate.h"

namespace plindar {

CReportGate::operation_state* CReportGate::StateOf(DeviceOperation operation) {
    const int index = static_cast<int>(operation);
    // An operation outside the table yields nullptr, which Offer treats as NoTransfer,
    // TransferEnded as an empty result and the other methods as doing nothing.
    return index >= 0 && index < kOperationCount ? &operations_[index] : nullptr;
}

void CReportGate::TransferBegan(DeviceOperation operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (operation_state* state = StateOf(operation)) {
        // Only the transfer state changes: taken, expired and repeats from an earlier transfer of
        // the same operation stay, so a report already taken makes later ones Repeat.
        state->transfer = TransferState::InFlight;
    }
}

held_report_stu CReportGate::TransferEnded(DeviceOperation operation, bool acknowledged) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_report_stu held;
    operation_state* state = StateOf(operation);
    if (state == nullptr) {
        return held;
    }
    state->transfer = acknowledged ? TransferState::Acknowledged : TransferState::Failed;
    if (state->held) {
        held.present = true;
        // A held report is to be recorded only when the transfer was acknowledged; otherwise the
        // caller learns it was one without a finished transfer.
        held.take = acknowledged;
        held.success = state->held_success;
        state->held = false;
        // A refused held report leaves room for none other: the transfer failed.
        state->taken = acknowledged;
    }
    return held;
}

ReportVerdict CReportGate::Offer(DeviceOperation operation, bool success) {
    std::lock_guard<std::mutex> lock(mutex_);
    operation_state* state = StateOf(operation);
    if (state == nullptr) {
        return ReportVerdict::NoTransfer;
    }
    switch (state->transfer) {
        case TransferState::None:
        case TransferState::Failed:
            return ReportVerdict::NoTransfer;
        case TransferState::InFlight:
            // While in flight, only the first report is held; any further report is counted as a
            // repeat and the held one stays.
            if (state->held || state->taken) {
                ++state->repeats;
                return ReportVerdict::Repeat;
            }
            state->held = true;
            state->held_success = success;
            return ReportVerdict::Held;
        case TransferState::Acknowledged:
            // expired is checked before taken, although ExpireReport sets both, so a report after
            // the deadline is Late rather than Repeat.
            if (state->expired) {
                return ReportVerdict::Late;
            }
            if (state->taken) {
                ++state->repeats;
                return ReportVerdict::Repeat;
            }
            state->taken = true;
            return ReportVerdict::Take;
    }
    // Reached only for a value outside the listed transfer states.
    return ReportVerdict::NoTransfer;
}

bool CReportGate::ExpireReport(DeviceOperation operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    operation_state* state = StateOf(operation);
    // Expiry wins only when the transfer was acknowledged and no report was taken or held;
    // otherwise the report decides.
    if (state == nullptr || state->transfer != TransferState::Acknowledged || state->taken ||
        state->held) {
        return false;
    }
    state->taken = true;
    state->expired = true;
    return true;
}

uint64_t CReportGate::Repeats(DeviceOperation operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = static_cast<int>(operation);
    // The bounds check is repeated here because StateOf is non-const and cannot be used from this
    // const method.
    return index >= 0 && index < kOperationCount ? operations_[index].repeats : 0;
}

}  // namespace plindar
