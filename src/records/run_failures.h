// Which devices of a finished apply run count as failed, for every front end that
// offers to send to them again.
#pragma once

#include <string>
#include <vector>

namespace plindar {

class CSqlManagement;

// Once a run's wait for reports is over, a device failed unless its overall
// result is a success: a transfer that failed, a failure report, a lock-code
// mismatch, and a device still "Operating" or at "Transmit finish" (its report
// never came in time) all count.
bool RunFailed(int overall_result);

// The devices of `macs` that failed, in the order given.
std::vector<std::string> FailedDevices(CSqlManagement& store, const std::vector<std::string>& macs);

}  // namespace plindar
