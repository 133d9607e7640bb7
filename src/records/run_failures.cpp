// The failed devices of a finished apply run.
#include "records/run_failures.h"

#include "records/device_result.h"
#include "records/sql_management.h"

namespace plindar {

bool RunFailed(int overall_result) {
    return overall_result != RESULT_SUCCESS;
}

std::vector<std::string> FailedDevices(CSqlManagement& store,
                                       const std::vector<std::string>& macs) {
    std::vector<std::string> failed;
    for (const std::string& mac : macs) {
        // A closed store makes GetOverallResult return RESULT_NOT_STARTED, and a MAC with no row
        // is evaluated from all-zero statuses; either counts as failed unless that result equals
        // RESULT_SUCCESS.
        if (RunFailed(store.GetOverallResult(mac))) {
            failed.push_back(mac);
        }
    }
    return failed;
}

}  // namespace plindar
