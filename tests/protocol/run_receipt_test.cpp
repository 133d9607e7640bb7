// Receipts of whole apply runs: a mixed anti-theft run on simulated devices read
// back by Python's csv module, and the rows the engine gathers for each outcome.
#include "protocol/run_receipt.h"

#include <gtest/gtest.h>

#include <regex>

#include "content/apply_jobs.h"
#include "protocol/transfer_progress.h"
#include "records/sha256.h"
#include "sim/device_runner.h"
#include "support/csv_reader.h"
#include "transmit_test_fixture.h"

namespace plindar {
namespace {

using test::TransmitFixture;
using test::WaitFor;

// The first test checks that the written receipt never contains this string, so it must not be
// reused as any other value that the receipt records.
constexpr char kLockCode[] = "Qx7Lock";

// Extends the shared transmit fixture with extra simulated device runners on the same segment,
// each behaving differently, so that one run can mix outcomes; the runners live here until
// TearDown.
class RunReceiptTest : public TransmitFixture {
protected:
    // More devices on the same segment that behave as `options` say; their MACs
    // start with `prefix` and get rows in the store.
    std::vector<std::string> AddDevices(sim_device_options options, uint8_t prefix) {
        // The first three MAC bytes are 0x02, the prefix, then 0x00, so prefix 0x5B gives MACs
        // starting 02:5B:00 and each call's devices stay apart from the others.
        options.mac_prefix = {0x02, prefix, 0x00};
        // Each runner opens its own device-station endpoint with a 16 MiB (16 << 20) buffer and
        // takes the network's clock, so a fast clock set by the test applies to these devices as
        // well.
        auto runner = std::make_unique<CDeviceRunner>(
            network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 16 << 20), options,
            network_->Clock());
        std::string error;
        EXPECT_TRUE(runner->Start(&error)) << error;
        std::vector<std::string> macs;
        // Every simulated device also gets a row in the store, so it can be selected by MAC like
        // the fixture's own devices.
        for (const sim_device& device : runner->Devices()) {
            macs.push_back(FormatMacText(device.mac));
            InsertRow(macs.back());
        }
        // Keeping the runner here keeps its devices answering until TearDown clears the list.
        runners_.push_back(std::move(runner));
        return macs;
    }

    void InsertRow(const std::string& mac) {
        ap_discover_stu row{};
        WriteFixedText(row.mac, mac);
        // An ASSERT inside a void helper only returns from the helper, so a failed insert does not
        // stop the calling test.
        ASSERT_TRUE(store_->InsertDevice(row));
    }

    void TearDown() override {
        // The manager goes first, then the extra runners, then the fixture, so nothing the manager
        // still holds outlives the devices it talks to.
        manager_.reset();
        runners_.clear();
        TransmitFixture::TearDown();
    }

    std::vector<std::unique_ptr<CDeviceRunner>> runners_;
};

TEST_F(RunReceiptTest, AMixedAntiTheftRunGetsOneRowPerDeviceAndNeverTheLockCode) {
    // On a fast clock: the absent device's transfer fails after its whole budget.
    UseFastClock();
    StartDevices(sim_device_options{});
    sim_device_options bound;
    bound.lock_code = "Other1";
    // This device is bound to a different lock code than kLockCode, so it answers with a lock-code
    // mismatch (code 7 below).
    const std::string mismatch = AddDevices(bound, 0x5B)[0];
    sim_device_options quiet;
    quiet.report_delay = std::chrono::hours(1);  // acknowledges, never reports in time
    const std::string no_report = AddDevices(quiet, 0x5C)[0];
    const std::string absent = "02:5D:00:00:00:01";  // in the store, not on the segment
    InsertRow(absent);
    // The selection order is the row order of the receipt: record i + 1 is checked against
    // selected[i], with record 0 being the header.
    const std::vector<std::string> selected = {no_report, absent, Mac(0), mismatch};

    antitheft_values values;
    values.lock_code = values.confirm_lock_code = kLockCode;
    // With enable set false the receipt's enable column reads "0"; the DNS test leaves it at its
    // default and gets "1".
    values.enable = false;
    // A comma and embedded quotes force CSV quoting; Python's csv reader must return the name
    // unchanged in column 5.
    values.ac_name = "Hall B, \"north\"";
    values.primary_dns = "8.8.4.4";
    apply_start started = SendAntiTheftCommand(*manager_, *store_, selected, values);
    ASSERT_TRUE(started.ok) << started.message;
    ASSERT_TRUE(WaitForWorkers());
    // The workers have finished, but the status reports of Mac(0) and of the mismatched device can
    // land later, so the test waits for both before writing.
    ASSERT_TRUE(WaitFor([&] {
        return Row(0).antitheft_status == STATUS_OPERATE_SUCCESS &&
               store_->GetOverallResult(mismatch) == RESULT_FAILURE;
    }));

    std::string error;
    // The path is the folder plus Receipts/, a date folder, a six-digit time and the operation
    // name, as the regex checks.
    const std::string path = WriteRunReceipt(*manager_, *store_, folder_.Path(), &error);
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_TRUE(std::regex_match(path.substr(folder_.Path().size()),
                                 std::regex(R"(Receipts/\d{4}-\d\d-\d\d/\d{6}-antitheft\.csv)")))
        << path;
    // One receipt per run: asking again gives the same file.
    EXPECT_EQ(WriteRunReceipt(*manager_, *store_, folder_.Path(), &error), path);
    const std::string bytes = test::ReadWholeFile(path);
    EXPECT_EQ(bytes.find(kLockCode), std::string::npos);

    std::vector<std::vector<std::string>> records;
    ASSERT_TRUE(test::ReadCsvWithPython(path, &records, &error)) << error;
    // The record count is the header row plus one row per selected device, here 1 + 4 = 5.
    ASSERT_EQ(records.size(), 1 + selected.size());
    const std::string text_of_4 = GetStatusText(STATUS_TRANSMIT_FINISH);
    // Times are checked apart; these are the other columns, device by device.
    struct expected_row {
        std::string mac, transfers, bytes, retransmissions, transfer_result, code, text, result;
    };
    // Every device that got one whole transfer sent exactly the bytes of the built command, so its
    // byte count is that command's length.
    const std::string command_size = std::to_string(BuildAntiTheftCommand(values).size());
    // The absent device made no transfer and sent 0 bytes, but logged 4 retransmissions before its
    // transfer failed. The quiet device finished its transfer (code 4), yet its result is failed
    // because no report came.
    const expected_row expected[] = {
        {no_report, "1", command_size, "0", "success", "4", text_of_4, "failed"},
        {absent, "0", "0", "4", "fail", "5", GetStatusText(STATUS_TRANSMIT_FAIL), "failed"},
        {Mac(0), "1", command_size, "0", "success", "2", GetStatusText(STATUS_OPERATE_SUCCESS),
         "success"},
        {mismatch, "1", command_size, "0", "success", "7", GetStatusText(STATUS_LOCKCODE_MISMATCH),
         "failed"},
    };
    const std::regex time_pattern(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
    for (size_t i = 0; i < selected.size(); ++i) {
        const std::vector<std::string>& r = records[i + 1];
        ASSERT_EQ(r.size(), kReceiptColumnCount);
        const expected_row& e = expected[i];
        EXPECT_EQ(r[0], e.mac);
        EXPECT_EQ(r[1], "antitheft");
        EXPECT_EQ(r[2], "") << "no file goes with an anti-theft command";
        EXPECT_EQ(r[3], "");
        EXPECT_EQ(r[4], "0");
        EXPECT_EQ(r[5], "Hall B, \"north\"");
        EXPECT_EQ(r[6], "8.8.4.4");
        EXPECT_EQ(r[7], "");
        EXPECT_TRUE(std::regex_match(r[8], time_pattern)) << r[8];
        EXPECT_TRUE(std::regex_match(r[9], time_pattern)) << r[9];
        // A string comparison suffices because this fixed-width time format sorts in time order.
        EXPECT_LE(r[8], r[9]);
        EXPECT_EQ(r[10], e.transfers) << e.mac;
        EXPECT_EQ(r[11], e.bytes) << e.mac;
        EXPECT_EQ(r[12], e.retransmissions) << e.mac;
        EXPECT_EQ(r[13], e.transfer_result) << e.mac;
        EXPECT_EQ(r[14], e.code) << e.mac;
        EXPECT_EQ(r[15], e.text) << e.mac;
        EXPECT_EQ(r[16], e.result) << e.mac;
    }
}

// The rows as the engine gathers them, from a board driven the way workers drive
// it: a customization run with both files, one device never started, one stopped.
TEST_F(RunReceiptTest, FilesAreListedInSendingOrderAndUnfinishedDevicesSayWhy) {
    StartDevices(sim_device_options{3});
    CTransferProgressBoard board;
    transmit_run_stu run;
    run.operation = "customize";
    run.job_kind = JOB_LOGO_AND_PARA;
    // Rows follow this device order, not the order in which progress entries are registered below.
    run.devices = {Mac(2), Mac(0), Mac(1)};
    // This start time is what a device that never started shows as its start_time.
    run.started = 1000;
    board.BeginRun(run);

    std::shared_ptr<CTransferProgress> sent = board.Register(Mac(2), 2);
    sent->MarkStarted();
    // Bytes add up across transfers: 1024 + 476 = 1500 here, plus 10 in the second transfer, gives
    // the 1510 checked below. The one retransmission is counted separately.
    sent->BeginTransfer(1500);
    sent->ChunkAcknowledged(1024);
    sent->Retransmitted();
    sent->ChunkAcknowledged(476);
    sent->AddSentFile({"logo.jpg", Sha256Hex("L", 1)});
    sent->EndTransfer(true);
    sent->BeginTransfer(10);
    sent->ChunkAcknowledged(10);
    sent->AddSentFile({"02-5A.xml", Sha256Hex("P", 1)});
    sent->EndTransfer(true);
    // false ends the device normally; the stopped device below passes true and its transfer_result
    // reads "stopped".
    sent->MarkEnded(false);
    store_->SetLogoStatus(Mac(2), STATUS_OPERATE_SUCCESS);
    store_->SetParaStatus(Mac(2), STATUS_OPERATE_SUCCESS);

    std::shared_ptr<CTransferProgress> stopped = board.Register(Mac(1), 2);
    stopped->MarkStarted();
    stopped->BeginTransfer(4096);
    stopped->ChunkAcknowledged(1024);
    // Stopped after one 1024-byte chunk of 4096, with no AddSentFile, so its row has bytes 1024
    // and no file names.
    stopped->MarkEnded(true);
    store_->SetLogoStatus(Mac(1), STATUS_OPERATING);
    store_->SetParaStatus(Mac(1), STATUS_OPERATING);
    // Mac(0) has no worker: its thread could not be made.

    std::vector<receipt_row> rows = GatherReceiptRows(board, *store_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mac, Mac(2));
    EXPECT_EQ(rows[0].sent_files, "logo.jpg;02-5A.xml");
    EXPECT_EQ(rows[0].sent_sha256, Sha256Hex("L", 1) + ";" + Sha256Hex("P", 1));
    EXPECT_EQ(rows[0].transfers, 2u);
    EXPECT_EQ(rows[0].bytes, 1510u);
    EXPECT_EQ(rows[0].retransmissions, 1u);
    EXPECT_EQ(rows[0].transfer_result, "success");
    // The logo and parameter statuses are joined with ';' in that order: 2;2 here, 0;0 for the
    // device never touched and 1;1 for the one left operating.
    EXPECT_EQ(rows[0].status_code, "2;2");
    EXPECT_EQ(rows[0].result, "success");
    EXPECT_EQ(rows[0].antitheft_enable, "");

    EXPECT_EQ(rows[1].mac, Mac(0));
    EXPECT_EQ(rows[1].transfer_result, "not started");
    EXPECT_EQ(rows[1].start_time, FormatReceiptTime(1000));
    EXPECT_EQ(rows[1].end_time, "");
    EXPECT_EQ(rows[1].status_code, "0;0");
    EXPECT_EQ(rows[1].result, "failed");

    EXPECT_EQ(rows[2].transfer_result, "stopped");
    EXPECT_EQ(rows[2].sent_files, "");
    EXPECT_EQ(rows[2].bytes, 1024u);
    EXPECT_EQ(rows[2].status_code, "1;1");
    EXPECT_EQ(rows[2].status_text,
              GetStatusText(STATUS_OPERATING) + ";" + GetStatusText(STATUS_OPERATING));
    EXPECT_EQ(rows[2].result, "failed");
}

// The devices get a DNS without the blanks it was typed with; the receipt says
// what they got.
TEST_F(RunReceiptTest, TheDnsIsRecordedAsTheDevicesReceivedIt) {
    StartDevices(sim_device_options{1});
    antitheft_values values;
    values.lock_code = values.confirm_lock_code = kLockCode;
    values.ac_name = "AC-01";
    // The blanks around both DNS values are trimmed before sending, and the check below expects
    // the bare addresses in both the command and the receipt.
    values.primary_dns = " 8.8.4.4  ";
    values.secondary_dns = "  2001:db8::53";
    apply_start started = SendAntiTheftCommand(*manager_, *store_, {Mac(0)}, values);
    ASSERT_TRUE(started.ok) << started.message;
    ASSERT_TRUE(WaitForWorkers());
    const std::vector<sim_transfer_record> received = Received();
    ASSERT_EQ(received.size(), 1u);
    const std::string command(received[0].content.begin(), received[0].content.end());
    ASSERT_NE(command.find(R"("DNS1":"8.8.4.4","DNS2":"2001:db8::53")"), std::string::npos)
        << command;

    const std::vector<receipt_row> rows =
        GatherReceiptRows(manager_->GetTransmitWorkers().Progress(), *store_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].antitheft_enable, "1");
    EXPECT_EQ(rows[0].dns1, "8.8.4.4");
    EXPECT_EQ(rows[0].dns2, "2001:db8::53");
}

}  // namespace
}  // namespace plindar
