// Result reports: only a report of an operation whose transfer this run finished
// counts, once per device and operation; it becomes a run-log entry and the
// device's status. The rest goes to the diagnostic log.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

#include "protocol/report_gate.h"
#include "protocol/report_recorder.h"
#include "protocol/run_receipt.h"
#include "protocol/transfer_progress.h"
#include "records/receipt.h"
#include "transmit_test_fixture.h"

namespace plindar {
namespace {

using test::TransmitFixture;
using test::WaitFor;

// The gate on its own: what each report is worth in each state of its transfer.
TEST(ReportGateTest, AReportCountsOnlyOnceAndOnlyForAFinishedTransfer) {
    // kExpired and kNotExpired: the run gives up waiting, and that holds or not.
    enum Step {
        kBegin,
        kAcknowledged,
        kFailed,
        kOfferSuccess,
        kOfferFailure,
        kExpired,
        kNotExpired
    };
    struct step_expectation {
        Step step;
        ReportVerdict verdict;    // for offers
        held_report_stu settled;  // for the end of a transfer
    };
    constexpr held_report_stu kNothing{};
    const struct {
        const char* name;
        std::vector<step_expectation> steps;
        uint64_t repeats;
    } cases[] = {
        {"no transfer at all", {{kOfferSuccess, ReportVerdict::NoTransfer, kNothing}}, 0},
        {"after the acknowledged transfer, once",
         {{kBegin, {}, kNothing},
          {kAcknowledged, {}, kNothing},
          {kOfferSuccess, ReportVerdict::Take, kNothing},
          {kOfferFailure, ReportVerdict::Repeat, kNothing},
          {kOfferSuccess, ReportVerdict::Repeat, kNothing}},
         2},
        {"during the transfer, taken when it is acknowledged",
         {{kBegin, {}, kNothing},
          {kOfferFailure, ReportVerdict::Held, kNothing},
          {kOfferSuccess, ReportVerdict::Repeat, kNothing},
          {kAcknowledged, {}, {true, true, false}},
          {kOfferSuccess, ReportVerdict::Repeat, kNothing}},
         2},
        {"during a transfer that then fails",
         {{kBegin, {}, kNothing},
          {kOfferSuccess, ReportVerdict::Held, kNothing},
          {kFailed, {}, {true, false, true}},
          {kOfferSuccess, ReportVerdict::NoTransfer, kNothing}},
         0},
        {"after a failed transfer",
         {{kBegin, {}, kNothing},
          {kFailed, {}, kNothing},
          {kNotExpired, {}, kNothing},
          {kOfferSuccess, ReportVerdict::NoTransfer, kNothing}},
         0},
        {"given up on: a report coming later is late, never taken",
         {{kBegin, {}, kNothing},
          {kAcknowledged, {}, kNothing},
          {kExpired, {}, kNothing},
          {kNotExpired, {}, kNothing},
          {kOfferSuccess, ReportVerdict::Late, kNothing}},
         0},
        {"a report taken first is not given up on",
         {{kBegin, {}, kNothing},
          {kAcknowledged, {}, kNothing},
          {kOfferFailure, ReportVerdict::Take, kNothing},
          {kNotExpired, {}, kNothing}},
         0},
        {"not while the transfer is in flight, nor with a report held",
         {{kBegin, {}, kNothing},
          {kNotExpired, {}, kNothing},
          {kOfferSuccess, ReportVerdict::Held, kNothing},
          {kNotExpired, {}, kNothing},
          {kAcknowledged, {}, {true, true, true}},
          {kNotExpired, {}, kNothing}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReportGate gate;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const step_expectation& s = c.steps[i];
            held_report_stu settled;
            switch (s.step) {
                case kBegin:
                    gate.TransferBegan(OPERATION_LOGO);
                    break;
                case kAcknowledged:
                case kFailed:
                    settled = gate.TransferEnded(OPERATION_LOGO, s.step == kAcknowledged);
                    EXPECT_EQ(settled.present, s.settled.present);
                    EXPECT_EQ(settled.take, s.settled.take);
                    EXPECT_EQ(settled.success, s.settled.success);
                    break;
                case kOfferSuccess:
                case kOfferFailure:
                    EXPECT_EQ(gate.Offer(OPERATION_LOGO, s.step == kOfferSuccess), s.verdict);
                    break;
                case kExpired:
                case kNotExpired:
                    EXPECT_EQ(gate.ExpireReport(OPERATION_LOGO), s.step == kExpired);
                    break;
            }
        }
        EXPECT_EQ(gate.Repeats(OPERATION_LOGO), c.repeats);
        // The other operations saw no transfer: nothing of theirs counts.
        EXPECT_EQ(gate.Offer(OPERATION_PARA, true), ReportVerdict::NoTransfer);
    }
}

class ReportRecorderTest : public TransmitFixture {
protected:
    // A logo run for the first device, opened on the progress board as a front end
    // opens one, so reports are weighed against its transfer.
    transmit_run_stu BeginLogoRun() {
        transmit_run_stu run;
        run.operation = "logo";
        run.job_kind = JOB_LOGO;
        run.devices = {Mac(0)};
        run.started = std::time(nullptr);
        manager_->GetTransmitWorkers().Progress().BeginRun(run);
        return run;
    }

    void SetUp() override {
        // Diagnostic lines land in the test's folder (each case runs in its own
        // process, and this comes before anything asks for the program folder).
        setenv("PLINDAR_HOME", folder_.Path().c_str(), 1);
    }

    // Devices that acknowledge every chunk but report only as `options` says.
    void StartQuietDevices(sim_device_options options = {}) {
        options.count = 2;
        options.report_delay = std::chrono::hours(1);  // the test plays the reports
        StartDevices(options);
        device_side_ = network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 1 << 20);
    }

    // Sends a frame from `source` as a device would, and waits until the listener
    // has passed it to report handling. The count of frames handled alone is not
    // enough for a result report: a device's last acknowledgements may still be on
    // their way to the listener when a job has ended, and each moves that count. So
    // a result report is waited for until it is recorded or refused, unless the
    // caller says its transfer is still in flight (the gate then holds it, which
    // moves neither).
    void Report(const mac_address& source, uint16_t type, uint16_t code,
                bool judged_at_once = true) {
        const uint64_t before = manager_->GetReportFrameCount();
        const uint64_t settled_before = Settled();
        bool success = false;
        const bool judged = judged_at_once && OperationReportedBy(type, code, &success) != nullptr;
        transmit_frame_stu frame = BuildDiscoverRequest(source);
        SetFrameHeader(&frame, kSimAdapterMac, source);
        WriteU16(frame.type, type);
        WriteU16(frame.code, code);
        ASSERT_TRUE(device_side_->Send(reinterpret_cast<const uint8_t*>(&frame), kFrameSize));
        ASSERT_TRUE(WaitFor([&] {
            return manager_->GetReportFrameCount() > before &&
                   (!judged || Settled() > settled_before);
        }));
    }
    uint64_t Settled() {
        return manager_->GetRecordedReportCount() + manager_->GetRefusedReportCount();
    }

    // A job of `kind` for `device`, with small contents.
    // A device takes a second copy of the same file soon after as a retransmission,
    // so a test that sends twice gives `size` a new value.
    transmit_job_stu ContentJob(size_t device, TransmitJobKind kind, size_t size = 700) {
        transmit_job_stu job = Job(device, kind);
        EXPECT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", Pattern(size * 2))));
        EXPECT_TRUE(SetJobText(job.logo_path, WriteFile("logo.jpg", Pattern(size))));
        EXPECT_TRUE(SetJobText(job.command, "{\"Lockcode\":\"A\"}"));
        return job;
    }

    // Runs a job of `kind` to its end on `device`.
    void RunToEnd(size_t device, TransmitJobKind kind, size_t size = 700) {
        ASSERT_TRUE(Start(ContentJob(device, kind, size)));
        ASSERT_TRUE(WaitForWorkers());
    }

    // The entries (after the header) of today's run-log file, "" when missing.
    std::vector<std::string> Entries(const char* file) {
        std::vector<std::string> entries;
        std::filesystem::path log = folder_.Path() + "Log";
        if (!std::filesystem::exists(log)) {
            return entries;
        }
        for (const auto& day : std::filesystem::directory_iterator(log)) {
            std::string text = test::ReadWholeFile((day.path() / file).string());
            size_t start = text.find("\n\r\n");
            while (start != std::string::npos && start + 3 < text.size()) {
                size_t end = text.find("\n\r\n", start + 3);
                entries.push_back(text.substr(start + 3, end - start - 3));
                start = end;
            }
        }
        return entries;
    }

    std::string DiagnosticLog() { return test::ReadWholeFile(folder_.Path() + "Diagnostic.log"); }

    std::unique_ptr<CSimEndpoint> device_side_;
};

TEST_F(ReportRecorderTest, EachReportOfAFinishedTransferIsLoggedAndBecomesTheOperationsStatus) {
    StartQuietDevices();
    const struct {
        TransmitJobKind job;
        uint16_t type, code;
        int32_t ap_info_stu::*column;
        int status;
        const char* file;
        const char* kind;
    } cases[] = {
        {JOB_PARA, 1, 6, &ap_info_stu::para_status, STATUS_OPERATE_SUCCESS, "Success.txt",
         "PARA_DATA"},
        {JOB_PARA, 1, 5, &ap_info_stu::para_status, STATUS_OPERATE_FAIL, "Fail.txt", "PARA_DATA"},
        {JOB_LOGO, 2, 8, &ap_info_stu::logo_status, STATUS_OPERATE_SUCCESS, "Success.txt",
         "LOG_DATA"},
        {JOB_LOGO, 2, 7, &ap_info_stu::logo_status, STATUS_OPERATE_FAIL, "Fail.txt", "LOG_DATA"},
        {JOB_ANTITHEFT, 3, 10, &ap_info_stu::antitheft_status, STATUS_OPERATE_SUCCESS,
         "Success.txt", "JSON_CMD_DATA"},
        {JOB_ANTITHEFT, 3, 9, &ap_info_stu::antitheft_status, STATUS_LOCKCODE_MISMATCH, "Fail.txt",
         "JSON_CMD_DATA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.code);
        ASSERT_TRUE(store_->ResetAllStatuses());
        RunToEnd(0, c.job);
        EXPECT_EQ(Row(0).*c.column, STATUS_TRANSMIT_FINISH);
        size_t logged = Entries(c.file).size();
        Report(MacBytes(0), c.type, c.code);
        EXPECT_EQ(Row(0).*c.column, c.status);
        std::vector<std::string> entries = Entries(c.file);
        ASSERT_EQ(entries.size(), logged + 1);
        EXPECT_EQ(entries.back().substr(0, 17 + 1 + strlen(c.kind) + 1),
                  Mac(0) + "\t" + c.kind + "\t")
            << entries.back();
        EXPECT_EQ(Row(1).*c.column, STATUS_WAIT_OPERATE);  // the other device is untouched
    }
}

TEST_F(ReportRecorderTest, AcknowledgementsAndUnknownFramesAreNotReports) {
    StartQuietDevices();
    RunToEnd(0, JOB_LOGO_AND_PARA);
    // Chunk acknowledgements do not even reach report handling (the listener's
    // capture leaves them out), so nothing counts them; the frames after them,
    // which are waited for, come through the same capture behind them.
    for (uint16_t type : {1, 2, 3}) {
        transmit_frame_stu ack = BuildDiscoverRequest(MacBytes(0));
        SetFrameHeader(&ack, kSimAdapterMac, MacBytes(0));
        WriteU16(ack.type, type);
        WriteU16(ack.code, CODE_ACK);
        ASSERT_TRUE(device_side_->Send(reinterpret_cast<const uint8_t*>(&ack), kFrameSize));
    }
    Report(MacBytes(0), 0, CODE_DISCOVER_REQ);
    Report(MacBytes(0), 9, CODE_PARA_OK);
    Report(MacBytes(0), 1, 8);  // a logo code with the configuration type
    EXPECT_EQ(manager_->GetRecordedReportCount(), 0u);
    EXPECT_EQ(manager_->GetRefusedReportCount(), 0u);
    EXPECT_TRUE(Entries("Success.txt").empty());
    EXPECT_TRUE(Entries("Fail.txt").empty());
    ap_info_stu row = Row(0);
    EXPECT_EQ(row.para_status, STATUS_TRANSMIT_FINISH);
    EXPECT_EQ(row.logo_status, STATUS_TRANSMIT_FINISH);
    EXPECT_EQ(row.antitheft_status, STATUS_WAIT_OPERATE);
}

// Forged or stray reports for an operation this run did not finish sending.
TEST_F(ReportRecorderTest, AReportWithoutAFinishedTransferIsRefusedAndLogged) {
    StartQuietDevices();
    RunToEnd(0, JOB_PARA);
    const mac_address stranger = {0x02, 0x77, 0, 0, 0, 9};  // not in the store, no worker
    const struct {
        const char* name;
        mac_address source;
        uint16_t type, code;
    } cases[] = {
        {"a device the run did not send to", MacBytes(1), FRAME_TYPE_PARA, CODE_PARA_OK},
        {"an operation the device's job did not run", MacBytes(0), FRAME_TYPE_LOGO, CODE_LOGO_OK},
        {"a device nobody knows", stranger, FRAME_TYPE_PARA, CODE_PARA_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t refused = manager_->GetRefusedReportCount();
        Report(c.source, c.type, c.code);
        EXPECT_EQ(manager_->GetRefusedReportCount(), refused + 1);
    }
    EXPECT_EQ(manager_->GetRecordedReportCount(), 0u);
    EXPECT_TRUE(Entries("Success.txt").empty());
    EXPECT_EQ(Row(1).para_status, STATUS_WAIT_OPERATE);
    EXPECT_EQ(Row(0).logo_status, STATUS_WAIT_OPERATE);
    EXPECT_EQ(store_->CountDevices(), 2);
    const std::string log = DiagnosticLog();
    EXPECT_NE(log.find("configuration report from " + Mac(1) + " ignored: no transfer"),
              std::string::npos)
        << log;
}

// A silent device never acknowledges; a report forged during its transfer must
// not make it a success with nothing sent, in the store, the run log or the receipt.
TEST_F(ReportRecorderTest, AReportForgedDuringATransferThatFailsIsRefused) {
    sim_device_options silent;
    silent.silent = true;
    // On a fast clock: the silent device's transfer fails after its whole budget.
    UseFastClock();
    StartQuietDevices(silent);
    BeginLogoRun();
    ASSERT_TRUE(Start(ContentJob(0, JOB_LOGO)));
    ASSERT_TRUE(WaitFor([&] { return Copies(0, FRAME_TYPE_LOGO, 1) > 0; }));
    Report(MacBytes(0), FRAME_TYPE_LOGO, CODE_LOGO_OK, false);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(Row(0).logo_status, STATUS_TRANSMIT_FAIL);
    EXPECT_EQ(manager_->GetRecordedReportCount(), 0u);
    EXPECT_TRUE(Entries("Success.txt").empty());
    std::vector<receipt_row> rows =
        GatherReceiptRows(manager_->GetTransmitWorkers().Progress(), *store_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transfers, 0u);
    EXPECT_EQ(rows[0].transfer_result, kTransferFail);
    EXPECT_EQ(rows[0].result, kResultFailed);
    const std::string log = DiagnosticLog();
    EXPECT_NE(log.find("report of " + Mac(0) + " (type 2) ignored: it came before the transfer"),
              std::string::npos)
        << log;
}

// A device (or an attacker) repeating its report: one run-log entry per device,
// operation and run; the first report stays; the repeats are only counted.
TEST_F(ReportRecorderTest, RepeatedReportsMakeOneEntryAndAreCountedInTheDiagnosticLog) {
    sim_device_options chatty;
    chatty.count = 1;
    chatty.report_copies = 300;  // the device itself floods its success
    StartDevices(chatty);
    device_side_ = network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 1 << 20);
    BeginLogoRun();
    RunToEnd(0, JOB_LOGO);
    ASSERT_TRUE(WaitFor([&] {
        return manager_->GetRecordedReportCount() + manager_->GetRefusedReportCount() >= 300;
    }));
    // Forged failures afterwards change nothing either.
    for (int i = 0; i < 50; ++i) {
        Report(MacBytes(0), FRAME_TYPE_LOGO, CODE_LOGO_FAIL);
    }
    EXPECT_EQ(manager_->GetRecordedReportCount(), 1u);
    EXPECT_EQ(manager_->GetRefusedReportCount(), 349u);
    EXPECT_EQ(Entries("Success.txt").size(), 1u);
    EXPECT_TRUE(Entries("Fail.txt").empty());
    EXPECT_EQ(Row(0).logo_status, STATUS_OPERATE_SUCCESS);

    // Sampled while they come, and the run's total with its receipt.
    std::string error;
    ASSERT_FALSE(WriteRunReceipt(*manager_, *store_, folder_.Path(), &error).empty()) << error;
    const std::string log = DiagnosticLog();
    for (const char* count : {"(1 repeats so far)", "(10 repeats so far)", "(100 repeats so far)",
                              ": 349 repeated reports of frame type 2 ignored in this run"}) {
        EXPECT_NE(log.find(count), std::string::npos) << count << "\n" << log;
    }
    EXPECT_EQ(log.find("(2 repeats so far)"), std::string::npos) << log;

    // The next run of the same device takes its report again.
    BeginLogoRun();
    RunToEnd(0, JOB_LOGO, 900);
    ASSERT_TRUE(WaitFor([&] { return manager_->GetRecordedReportCount() == 2; }));
}

// Another process holding the store locked for longer than the busy timeout: the
// statuses cannot be written, and the run must say so (naming the store and the
// cause) rather than leave a store that silently disagrees with the run log.
TEST_F(ReportRecorderTest, AStoreThatStaysLockedIsARecordedWriteFailure) {
    UseShortBusyTimeout();
    StartQuietDevices();
    const transmit_run_stu run = BeginLogoRun();
    CTransferProgressBoard& board = manager_->GetTransmitWorkers().Progress();

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(store_->GetDatabasePath().c_str(), &holder), SQLITE_OK);
    // The program may be writing at this moment: wait for it, as it will for us.
    sqlite3_busy_timeout(holder, 10000);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunToEnd(0, JOB_LOGO);
    Report(MacBytes(0), FRAME_TYPE_LOGO, CODE_LOGO_OK);
    std::vector<write_failure_stu> failures = board.WriteFailures().List();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // The transfer's status and the report's both failed; the store is named once.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, store_->GetDatabasePath());
    EXPECT_EQ(failures[0].cause, "database is locked");
    EXPECT_EQ(DescribeWriteFailure(failures[0]),
              "cannot write " + store_->GetDatabasePath() + ": database is locked");
    // The run log has the report all the same: it is the lasting record.
    EXPECT_EQ(Entries("Success.txt").size(), 1u);
    const std::string log = DiagnosticLog();
    EXPECT_NE(log.find("logo report of " + Mac(0) + " not stored in " + store_->GetDatabasePath() +
                       ": database is locked"),
              std::string::npos)
        << log;
    // A new run starts with no failures of the last.
    board.BeginRun(run);
    EXPECT_EQ(board.WriteFailures().Count(), 0u);
}

}  // namespace
}  // namespace plindar
