// An engine for page tests: a simulated segment, a store and a transmit manager of
// the test's own (in a temporary folder), handed to the pages a test makes as the
// window hands them its own.
#pragma once

#include <QTimer>
#include <memory>
#include <string>

#include "content/apply_run.h"
#include "protocol/ac_transmit_manage.h"
#include "records/sql_management.h"
#include "sim/simulated_network.h"
#include "support/temp_folder.h"
#include "ui/page_services.h"

namespace plindar::test {

// How many times faster than real time the segment of a page test runs when the
// test counts results rather than seconds: the resends of a lossy run and its
// report waits then pass in a tenth of their real time.
inline constexpr double kFastClockRate = 10;

// Anti-theft values that pass the page's checks, with `lock_code`.
antitheft_values AntiTheftValues(const std::string& lock_code);

class CPageTestEngine {
public:
    // `clock` is the segment's: a fast one for a test that does not measure real time.
    explicit CPageTestEngine(const sim_device_options& devices,
                             std::shared_ptr<const CClock> clock = RealClock());
    explicit CPageTestEngine(uint32_t device_count);
    ~CPageTestEngine();

    AcTransmitManage& Manager() { return *manager_; }
    CSqlManagement& Store() { return *store_; }
    CApplyRun& ApplyRun() { return *apply_run_; }
    CSimulatedNetwork& Network() { return *network_; }
    // What the window hands its pages with this engine: the store, the transmit
    // manager, the apply runs, `program_folder` to write in and the staged
    // resources to read. Taken after SetReportWait, which replaces the apply runs.
    page_services_stu Services(const std::string& program_folder) const;
    page_services_stu Services() const;
    // The temporary folder the store, run logs and written files live in.
    const std::string& Folder() const { return folder_.Path(); }

    // The apply runs' report wait, shortened for tests of devices that never report.
    void SetReportWait(std::chrono::seconds wait);

    // Ticks the apply runs the pages start, as the device list does in the window,
    // for tests of a page that starts runs without the device list.
    void FollowRuns();

    // Chooses the simulated adapter and fills the store with every device, as a
    // finished scan leaves it, without waiting for any timer. False on failure.
    bool ScanNow();

private:
    TempFolder folder_;
    std::unique_ptr<CSimulatedNetwork> network_;
    std::unique_ptr<CSqlManagement> store_;
    std::unique_ptr<AcTransmitManage> manager_;
    std::unique_ptr<CApplyRun> apply_run_;
    std::unique_ptr<QTimer> follow_timer_;
    uint32_t device_count_ = 0;
};

}  // namespace plindar::test
