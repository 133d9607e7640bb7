// An apply run's fold: each device's final result and reason, the end of the run,
// and the receipt written from exactly that fold.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "content/apply_run.h"
#include "protocol/transmit_test_fixture.h"
#include "records/receipt.h"
#include "support/csv_reader.h"

namespace plindar {
namespace {

using namespace std::chrono_literals;
using test::TransmitFixture;

antitheft_values RunValues(const std::string& lock_code) {
    antitheft_values values;
    values.lock_code = values.confirm_lock_code = lock_code;
    values.ac_name = "AC-01";
    return values;
}

// Ticks `run` as a front end does, but often, until it ends; false if it never does.
bool TickUntilEnded(CApplyRun& run, std::chrono::seconds limit = 30s) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!run.Tick()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The receipt's rows as any CSV reader sees them, by the header's column names.
std::vector<std::map<std::string, std::string>> ReceiptRows(const std::string& path) {
    std::vector<std::vector<std::string>> records;
    std::string error;
    EXPECT_TRUE(test::ReadCsvWithPython(path, &records, &error)) << error;
    std::vector<std::map<std::string, std::string>> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        std::map<std::string, std::string> row;
        for (size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) {
            row[records[0][c]] = records[r][c];
        }
        rows.push_back(row);
    }
    return rows;
}

struct fold_case {
    const char* name;
    void (*shape)(sim_device_options*);
    RunDeviceState state;
    RunReason reason;
    int status;  // the anti-theft status the store ends with
    const char* reason_text;
};

class ApplyRunFoldTest : public TransmitFixture, public ::testing::WithParamInterface<fold_case> {
protected:
    // The fold counts outcomes, not seconds, so the segment runs on the fast clock:
    // a silent device's resend budget passes in half a second. The report wait is
    // on that clock too, and long enough there that a device that does report is
    // never failed by a loaded machine's scheduling.
    static constexpr std::chrono::seconds kReportWait{10};
};

// Whatever becomes of a device, the run settles it, the store's statuses and
// overall result say the same, and the receipt's result and reason are the fold's.
TEST_P(ApplyRunFoldTest, EveryDeviceSettlesAndTheStoreAndReceiptAgreeWithTheFold) {
    const fold_case& c = GetParam();
    sim_device_options options;
    options.count = 3;
    c.shape(&options);
    UseFastClock();
    StartDevices(options);
    CApplyRun run(*manager_, *store_, folder_.Path(), kReportWait);
    const std::vector<std::string> macs = {Mac(2), Mac(0), Mac(1)};
    const apply_start started = run.StartAntiTheft(macs, RunValues("Ab12"));
    ASSERT_TRUE(started.ok) << started.message;
    EXPECT_TRUE(run.UnderWay());
    ASSERT_TRUE(TickUntilEnded(run));

    ASSERT_EQ(run.Devices().size(), macs.size());
    for (size_t i = 0; i < macs.size(); ++i) {
        const run_device_stu& device = run.Devices()[i];
        SCOPED_TRACE(device.mac);
        EXPECT_EQ(device.mac, macs[i]);
        EXPECT_EQ(device.state, c.state);
        EXPECT_EQ(device.reason, c.reason);
        EXPECT_EQ(store_->GetOverallResult(device.mac), device.Result());
    }
    EXPECT_EQ(Row(0).antitheft_status, c.status);
    const run_counts_stu counts = run.Counts();
    EXPECT_EQ(counts.total, 3u);
    EXPECT_EQ(counts.under_way, 0u);
    EXPECT_EQ(counts.succeeded, c.state == RunDeviceState::Succeeded ? 3u : 0u);
    EXPECT_EQ(counts.failed, c.state == RunDeviceState::Failed ? 3u : 0u);
    EXPECT_EQ(run.FailedDevices().size(), counts.failed);

    std::string error;
    const std::string path = run.WriteReceipt(&error);
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_EQ(run.WriteReceipt(&error), path);  // one receipt a run
    const auto rows = ReceiptRows(path);
    ASSERT_EQ(rows.size(), macs.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("mac"), macs[i]);
        EXPECT_EQ(rows[i].at("result"),
                  c.state == RunDeviceState::Succeeded ? kResultSuccess : kResultFailed);
        EXPECT_EQ(rows[i].at("reason"), c.reason_text);
        EXPECT_EQ(rows[i].at("status_code"), std::to_string(c.status));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ApplyRunFoldTest,
    ::testing::Values(
        fold_case{"reports_success", [](sim_device_options*) {}, RunDeviceState::Succeeded,
                  REASON_SUCCEEDED, STATUS_OPERATE_SUCCESS, "Operate success"},
        fold_case{"bound_to_another_lock_code",
                  [](sim_device_options* o) { o->lock_code = "Zz99"; }, RunDeviceState::Failed,
                  REASON_LOCKCODE_MISMATCH, STATUS_LOCKCODE_MISMATCH, "Lockcode mismatch"},
        fold_case{"never_reports", [](sim_device_options* o) { o->report_copies = 0; },
                  RunDeviceState::Failed, REASON_NO_REPORT, STATUS_DEVICE_RESPOND_TIMEOUT,
                  "No report within 10 s"},
        fold_case{"never_acknowledges", [](sim_device_options* o) { o->silent = true; },
                  RunDeviceState::Failed, REASON_TRANSMIT_FAIL, STATUS_TRANSMIT_FAIL,
                  "Transmit fail"}),
    [](const ::testing::TestParamInfo<fold_case>& info) { return info.param.name; });

class ApplyRunTest : public TransmitFixture {};

// The wait for a report starts when the device's own transfer is seen over, not
// when the run started: a slow transfer does not eat its device's wait.
TEST_F(ApplyRunTest, TheReportWaitCountsFromTheEndOfTheDevicesOwnTransfer) {
    sim_device_options options;
    options.report_copies = 0;
    StartDevices(options);
    CApplyRun run(*manager_, *store_, folder_.Path(), 10s);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.StartAntiTheft({Mac(0)}, RunValues("Ab12")).ok);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_FALSE(run.Tick(t0 + 100s));  // the transfer is first seen over here
    EXPECT_EQ(run.Devices()[0].state, RunDeviceState::AwaitingReport);
    EXPECT_FALSE(run.Tick(t0 + 109s));
    EXPECT_EQ(Row(0).antitheft_status, STATUS_TRANSMIT_FINISH);
    EXPECT_TRUE(run.Tick(t0 + 110s));
    EXPECT_EQ(run.Devices()[0].state, RunDeviceState::Failed);
    EXPECT_EQ(run.Devices()[0].reason, REASON_NO_REPORT);
    EXPECT_EQ(Row(0).antitheft_status, STATUS_DEVICE_RESPOND_TIMEOUT);
    EXPECT_EQ(store_->GetOverallResult(Mac(0)), RESULT_FAILURE);
    EXPECT_EQ(RunReasonText(REASON_NO_REPORT, run.ReportWait(), ReasonLanguage::English),
              "No report within 10 s");
}

// A run cut short (a signal, the end of the program) fails every device that had
// not settled as stopped, and refuses a second run while it is under way.
TEST_F(ApplyRunTest, AnInterruptedRunFailsWhatHadNotSettledAsStopped) {
    sim_device_options options;
    options.count = 2;
    options.ack_delay = std::chrono::microseconds(30s);  // no transfer ends by itself
    StartDevices(options);
    CApplyRun run(*manager_, *store_, folder_.Path());
    ASSERT_TRUE(run.StartAntiTheft({Mac(0), Mac(1)}, RunValues("Ab12")).ok);
    EXPECT_FALSE(run.Tick());
    const apply_start second = run.StartAntiTheft({Mac(0)}, RunValues("Ab12"));
    EXPECT_FALSE(second.ok);
    EXPECT_FALSE(second.message.empty());

    run.Interrupt(5000ms);
    EXPECT_TRUE(run.Ended());
    EXPECT_EQ(run.Counts().failed, 2u);
    for (const run_device_stu& device : run.Devices()) {
        EXPECT_EQ(device.reason, REASON_STOPPED) << device.mac;
    }
    std::string error;
    const auto rows = ReceiptRows(run.WriteReceipt(&error));
    ASSERT_EQ(rows.size(), 2u) << error;
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("transfer_result"), kTransferStopped);
        EXPECT_EQ(row.at("result"), kResultFailed);
        EXPECT_EQ(row.at("reason"), "Stopped");
    }
    // Once over, a new run may start.
    EXPECT_FALSE(run.UnderWay());
}

}  // namespace
}  // namespace plindar
