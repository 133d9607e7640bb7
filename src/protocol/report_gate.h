// CReportGate: which of a device's result reports an apply run believes. A report
// counts only for an operation whose transfer this run finished, and only once.
#pragma once

#include <cstdint>
#include <mutex>

#include "records/device_result.h"

namespace plindar {

// What becomes of one result report offered to the gate.
enum class ReportVerdict {
    Take,        // the first report of an operation whose transfer finished: record it
    Held,        // the transfer is still in flight: kept until it ends
    Repeat,      // the operation has its report already: counted, not recorded
    NoTransfer,  // no transfer of this operation finished (or is in flight) in this run
    Late,        // the run stopped waiting for this report: counted, not recorded
};

// A held report that the end of its transfer decided.
struct held_report_stu {
    bool present = false;  // a report was held
    bool take = false;     // the transfer was acknowledged: record it now
    bool success = false;  // what the report said
};

// One per device worker of a run; the worker tells it about its transfers, the
// listener offers it the device's reports. Every method may be called from any thread.
class CReportGate {
public:
    // A transfer of `operation` starts: a report from now on is held, not taken,
    // since a fast device may report before its worker has seen the last
    // acknowledgement.
    void TransferBegan(DeviceOperation operation);
    // The transfer ended; `acknowledged` when every chunk was. A report held
    // meanwhile is to be recorded now (acknowledged) or was a report without a
    // finished transfer (not acknowledged).
    held_report_stu TransferEnded(DeviceOperation operation, bool acknowledged);

    ReportVerdict Offer(DeviceOperation operation, bool success);

    // The run stops waiting for the report of `operation`: true when its transfer was
    // acknowledged and no report was taken or held, and from now on none will be
    // (Late). False when a report came first or the transfer has not ended well, so
    // exactly one of the report and the deadline decides the operation.
    bool ExpireReport(DeviceOperation operation);

    // Reports of `operation` refused as repeats so far.
    uint64_t Repeats(DeviceOperation operation) const;

private:
    enum class TransferState { None, InFlight, Acknowledged, Failed };
    struct operation_state {
        TransferState transfer = TransferState::None;
        bool taken = false;  // a report was recorded (or is held for recording)
        bool held = false;
        bool held_success = false;
        bool expired = false;  // the run stopped waiting; `taken` is set too
        uint64_t repeats = 0;
    };
    // One slot per DeviceOperation.
    static constexpr int kOperationCount = OPERATION_ANTITHEFT + 1;

    // Null for an operation outside the table.
    operation_state* StateOf(DeviceOperation operation);

    mutable std::mutex mutex_;
    operation_state operations_[kOperationCount];
};

}  // namespace plindar
