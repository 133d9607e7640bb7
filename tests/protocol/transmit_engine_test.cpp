// Transfers on the wire: chunking, acknowledgements, retransmission, statuses.
#include "protocol/transmit_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>

#include "content/apply_jobs.h"
#include "protocol/transmit_workers.h"
#include "records/program_folder.h"
#include "records/sha256.h"
#include "transmit_test_fixture.h"
#include "wrapped_link.h"

namespace plindar {
namespace {

using test::TransmitFixture;
using test::WaitFor;

struct wire_chunk {
    uint16_t type, code, sequence, position, transfer_count, length;
    bool operator==(const wire_chunk&) const = default;
};

std::ostream& operator<<(std::ostream& out, const wire_chunk& c) {
    return out << "{type " << c.type << " code " << c.code << " seq " << c.sequence << " pos "
               << c.position << " count " << c.transfer_count << " len " << c.length << "}";
}

class TransmitEngineTest : public TransmitFixture {
protected:
    // A passive listener on the devices' side: every frame sent to device 0.
    void Tap() {
        tap_ = network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 64 << 20);
        ASSERT_TRUE(tap_->SetFilter("ether dst " + Mac(0)));
    }

    std::vector<wire_chunk> Tapped() {
        std::vector<wire_chunk> chunks;
        uint8_t buffer[kMaxEthernetFrame];
        size_t length = 0;
        while (tap_->Receive(buffer, sizeof(buffer), &length, std::chrono::microseconds(0)) ==
               LinkReceive::Frame) {
            transmit_frame_stu frame = ParseFrame(buffer, length);
            chunks.push_back({ReadU16(frame.type), ReadU16(frame.code), ReadU16(frame.sequence),
                              ReadU16(frame.position), ReadU16(frame.transfer_count),
                              ReadU16(frame.data_length)});
        }
        return chunks;
    }

    std::unique_ptr<CSimEndpoint> tap_;
};

TEST_F(TransmitEngineTest, FilesAreCutIntoChunksOnTheWireAndArriveWhole) {
    const struct {
        size_t size;
        std::vector<wire_chunk> chunks;
    } cases[] = {
        {0, {{1, 2, 1, 2, 1, 0}}},
        {1024, {{1, 2, 1, 2, 1, 1024}}},
        {1025, {{1, 2, 1, 1, 1, 1024}, {1, 2, 2, 2, 1, 1}}},
        {3000, {{1, 2, 1, 1, 1, 1024}, {1, 2, 2, 0, 1, 1024}, {1, 2, 3, 2, 1, 952}}},
    };
    StartDevices(sim_device_options{});
    Tap();
    for (const auto& c : cases) {
        std::string content = Pattern(c.size);
        transmit_job_stu job = Job(0, JOB_PARA);
        ASSERT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", content)));
        ASSERT_TRUE(Start(job));
        ASSERT_TRUE(WaitForWorkers());
        EXPECT_EQ(Tapped(), c.chunks) << c.size << " bytes";
        std::vector<sim_transfer_record> received = Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(std::string(received.back().content.begin(), received.back().content.end()),
                  content)
            << c.size << " bytes";
    }
    EXPECT_EQ(Counters().retransmissions.load(), 0u);
    EXPECT_EQ(Counters().transfers_succeeded.load(), 4u);
}

TEST_F(TransmitEngineTest, ASilentDeviceGetsExactlyFiveCopiesThenTransmitFail) {
    sim_device_options options;
    options.silent = true;
    // On a fast clock: counts copies, not seconds.
    UseFastClock();
    StartDevices(options);
    transmit_job_stu job = Job(0, JOB_LOGO);
    ASSERT_TRUE(SetJobText(job.logo_path, WriteFile("logo.jpg", "tiny")));
    ASSERT_TRUE(Start(job));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Copies(0, FRAME_TYPE_LOGO, 1), 5u);
    EXPECT_EQ(Counters().retransmissions.load(), 4u);
    EXPECT_EQ(Row(0).logo_status, STATUS_TRANSMIT_FAIL);
}

// The sequence field wraps after kMaxTransferChunks chunks and a device takes the
// wrapped number for a new transfer, keeping only the end of the file. Front ends
// refuse such files first, but a device's own file is written just before its
// worker starts, so the engine holds every file to the limit itself.
TEST_F(TransmitEngineTest, AFileLongerThanOneTransferCarriesFailsBeforeItsFirstFrame) {
    // Must come before anything asks for the program folder, where the diagnostic
    // log is written; under ctest every case is its own process.
    setenv("PLINDAR_HOME", folder_.Path().c_str(), 1);
    sim_device_options options;
    options.count = 2;
    options.silent = true;  // the first chunk of a file within the limit fails soon
    // On a fast clock: the silent device fails after its whole budget.
    UseFastClock();
    StartDevices(options);
    const struct {
        size_t device;
        uint64_t size;
        uint32_t first_chunk_copies;
    } cases[] = {
        {0, kMaxTransferBytes, 5},      // at the limit: sent as usual
        {1, kMaxTransferBytes + 1, 0},  // one byte over: not a frame
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(WriteFile("para-" + std::to_string(c.device) + ".xml", ""));
        std::filesystem::resize_file(paths.back(), c.size);
        transmit_job_stu job = Job(c.device, JOB_PARA);
        ASSERT_TRUE(SetJobText(job.para_path, paths.back()));
        ASSERT_TRUE(Start(job));
    }
    ASSERT_TRUE(WaitForWorkers());
    const std::string log = test::ReadWholeFile(GetProgramFolder() + "Diagnostic.log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Copies(c.device, FRAME_TYPE_PARA, 1), c.first_chunk_copies);
        EXPECT_EQ(Row(c.device).para_status, STATUS_TRANSMIT_FAIL);
        const bool refused = c.first_chunk_copies == 0;
        EXPECT_EQ(log.find("file '" + paths[c.device] + "' for " + Mac(c.device) + " has " +
                           std::to_string(c.size) + " bytes, more than one transfer carries") !=
                      std::string::npos,
                  refused)
            << log;
    }
}

TEST_F(TransmitEngineTest, StaleAcknowledgementsAreForeignFramesAndChangeNothing) {
    sim_device_options options;
    options.stale_acks = true;  // the previous chunk's number before every real ack
    StartDevices(options);
    transmit_job_stu job = Job(0, JOB_PARA);
    ASSERT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", Pattern(3000))));
    ASSERT_TRUE(Start(job));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Counters().foreign_frames.load(), 3u);
    EXPECT_EQ(Counters().chunks_acknowledged.load(), 3u);
    EXPECT_EQ(Counters().retransmissions.load(), 0u);
    EXPECT_EQ(Received().back().content.size(), 3000u);
}

TEST_F(TransmitEngineTest, SequenceFFFFAcknowledgesFileChunksButNotTheCommandText) {
    sim_device_options options;
    options.count = 2;
    options.wildcard_acks = true;
    // On a fast clock: the command fails after its whole budget.
    UseFastClock();
    StartDevices(options);
    transmit_job_stu logo = Job(0, JOB_LOGO);
    ASSERT_TRUE(SetJobText(logo.logo_path, WriteFile("logo.jpg", Pattern(2500))));
    transmit_job_stu command = Job(1, JOB_ANTITHEFT);
    ASSERT_TRUE(SetJobText(command.command, "{\"Lockcode\":\"A\"}"));
    ASSERT_TRUE(Start(logo));
    ASSERT_TRUE(Start(command));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Counters().transfers_succeeded.load(), 1u);  // the logo
    EXPECT_EQ(Counters().transfers_failed.load(), 1u);     // the command
    EXPECT_EQ(Copies(0, FRAME_TYPE_LOGO, 3), 1u);
    EXPECT_EQ(Copies(1, FRAME_TYPE_ANTITHEFT, 1), 5u);
}

TEST_F(TransmitEngineTest, LogoAndConfigurationJobSendsTheConfigurationWhenTheLogoIsMissing) {
    StartDevices(sim_device_options{});
    Tap();
    std::string content = Pattern(1500);
    transmit_job_stu job = Job(0, JOB_LOGO_AND_PARA);
    ASSERT_TRUE(SetJobText(job.logo_path, folder_.Path() + "no-such-logo.jpg"));
    ASSERT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", content)));
    ASSERT_TRUE(Start(job));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Row(0).logo_status, STATUS_TRANSMIT_FAIL);
    // Both transfers of a two-transfer job carry transfer count 2.
    std::vector<wire_chunk> expected = {{1, 2, 1, 1, 2, 1024}, {1, 2, 2, 2, 2, 476}};
    EXPECT_EQ(Tapped(), expected);
    ASSERT_TRUE(WaitFor([&] { return Row(0).para_status == STATUS_OPERATE_SUCCESS; }));
    std::vector<sim_transfer_record> received = Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, FRAME_TYPE_PARA);
    EXPECT_EQ(std::string(received[0].content.begin(), received[0].content.end()), content);
}

TEST_F(TransmitEngineTest, EveryChunkGetsItsOwnRetransmissionBudget) {
    sim_device_options options;
    options.ack_after_copies = 2;  // every chunk needs one retransmission, about 1 s
    // On a fast clock: six budgets would take six seconds.
    UseFastClock(kAnsweringClockRate);
    StartDevices(options);
    // Six chunks take about 6 s: more than one budget of 5 s, so the transfer only
    // succeeds when the counters start again after each acknowledgement.
    transmit_job_stu job = Job(0, JOB_PARA);
    ASSERT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", Pattern(6 * 1024))));
    ASSERT_TRUE(Start(job));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Counters().transfers_succeeded.load(), 1u);
    EXPECT_EQ(Counters().retransmissions.load(), 6u);
    EXPECT_EQ(Copies(0, FRAME_TYPE_PARA, 6), 2u);
}

// Progress as another thread sees it while a transfer needs a retransmission for
// every chunk: it only grows, ends at the file's size and counts each resend.
TEST_F(TransmitEngineTest, ProgressGrowsWithEachAcknowledgementAndCountsRetransmissions) {
    sim_device_options options;
    options.ack_after_copies = 2;  // about 1 s per chunk
    // On a fast clock: a resend per chunk.
    UseFastClock(kAnsweringClockRate);
    StartDevices(options);
    const std::string content = Pattern(3 * 1024 - 100);  // three chunks
    transmit_job_stu job = Job(0, JOB_PARA);
    ASSERT_TRUE(SetJobText(job.para_path, WriteFile("para.xml", content)));
    CTransferProgressBoard& board = manager_->GetTransmitWorkers().Progress();
    ASSERT_TRUE(Start(job));

    std::vector<transfer_progress_stu> seen;
    CTransmitWorkers& workers = manager_->GetTransmitWorkers();
    // Sampled the way a front end's poll does, only faster.
    while (!workers.WaitAll(std::chrono::milliseconds(50))) {
        transfer_progress_stu sample;
        ASSERT_TRUE(board.Read(Mac(0), &sample));
        seen.push_back(sample);
    }
    transfer_progress_stu last;
    ASSERT_TRUE(board.Read(Mac(0), &last));
    seen.push_back(last);

    bool saw_part = false;
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].bytes, seen[i - 1].bytes);
        EXPECT_GE(seen[i].retransmissions, seen[i - 1].retransmissions);
        EXPECT_GE(seen[i].Percent(), seen[i - 1].Percent());
        saw_part = saw_part || (seen[i].state == WorkerState::Running && seen[i].bytes > 0 &&
                                seen[i].bytes < content.size());
    }
    EXPECT_TRUE(saw_part) << "no sample caught the transfer half way";
    EXPECT_EQ(last.state, WorkerState::Succeeded);
    EXPECT_EQ(last.bytes, content.size());
    EXPECT_EQ(last.current_bytes, content.size());
    EXPECT_EQ(last.current_size, content.size());
    EXPECT_EQ(last.current_chunks, 3u);
    EXPECT_EQ(last.retransmissions, 3u);
    EXPECT_EQ(last.transfers_done, 1u);
    EXPECT_EQ(last.Percent(), 100);
    std::shared_ptr<const CTransferProgress> record = board.Find(Mac(0));
    ASSERT_TRUE(record);
    std::vector<sent_file_stu> files = record->SentFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "para.xml");
    EXPECT_EQ(files[0].sha256, Sha256Hex(content.data(), content.size()));
}

TEST_F(TransmitEngineTest, AFileThatChangesLengthDuringItsTransferCannotKeepItGoing) {
    sim_device_options options;
    options.count = 2;
    options.ack_delay = std::chrono::milliseconds(300);
    StartDevices(options);
    std::string original = Pattern(5000);
    std::string growing = WriteFile("growing.xml", original);
    std::string shrinking = WriteFile("shrinking.xml", original);
    transmit_job_stu grow = Job(0, JOB_PARA);
    ASSERT_TRUE(SetJobText(grow.para_path, growing));
    transmit_job_stu shrink = Job(1, JOB_PARA);
    ASSERT_TRUE(SetJobText(shrink.para_path, shrinking));
    ASSERT_TRUE(Start(grow));
    ASSERT_TRUE(Start(shrink));
    // Both lengths were measured once the first chunks are out.
    ASSERT_TRUE(WaitFor(
        [&] { return Copies(0, FRAME_TYPE_PARA, 1) > 0 && Copies(1, FRAME_TYPE_PARA, 1) > 0; }));
    std::ofstream(growing, std::ios::binary | std::ios::app) << Pattern(4000);
    std::filesystem::resize_file(shrinking, 1500);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Row(1).para_status, STATUS_TRANSMIT_FAIL);
    std::vector<sim_transfer_record> received = Received();
    ASSERT_EQ(received.size(), 1u);  // only the grown file completed, at its first length
    EXPECT_EQ(received[0].device, MacBytes(0));
    EXPECT_EQ(std::string(received[0].content.begin(), received[0].content.end()), original);
}

TEST_F(TransmitEngineTest, StoppedWorkersWakeAtOnceAndLeaveTheirStatus) {
    sim_device_options options;
    options.count = 3;
    options.silent = true;
    StartDevices(options);
    std::string path = WriteFile("para.xml", Pattern(100));
    std::vector<std::string> macs = {Mac(0), Mac(1), Mac(2)};
    apply_start started = SendFiles(*manager_, *store_, macs, JOB_PARA, "", path);
    ASSERT_TRUE(started.ok);
    // Every worker is under way: on a loaded machine the last one started may send
    // its first copy before the first one started does.
    ASSERT_TRUE(WaitFor([&] {
        return Copies(0, FRAME_TYPE_PARA, 1) > 0 && Copies(1, FRAME_TYPE_PARA, 1) > 0 &&
               Copies(2, FRAME_TYPE_PARA, 1) > 0;
    }));
    const size_t endpoints_running = network_->Segment()->EndpointCount();
    manager_->GetTransmitWorkers().StopAll();
    EXPECT_EQ(manager_->GetTransmitWorkers().Running(), 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(i).para_status, STATUS_OPERATING) << i;
        EXPECT_GE(Copies(i, FRAME_TYPE_PARA, 1), 1u) << i;  // more only on a slow machine
    }
    // The stopped workers left the shared receive path, which closed with them; an
    // acknowledgement that comes after that reaches nobody and changes nothing.
    EXPECT_EQ(network_->Segment()->EndpointCount(), endpoints_running - 1);
    std::unique_ptr<CSimEndpoint> late =
        network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 1 << 20);
    transmit_frame_stu ack{};
    SetFrameHeader(&ack, kSimAdapterMac, MacBytes(0));
    WriteU16(ack.type, FRAME_TYPE_PARA);
    WriteU16(ack.code, CODE_ACK);
    WriteU16(ack.sequence, 1);
    const uint64_t heard = manager_->GetReportFrameCount();
    ASSERT_TRUE(late->Send(reinterpret_cast<const uint8_t*>(&ack), kFrameSize));
    // The listener's capture leaves chunk acknowledgements out; a frame it does
    // hear, sent after the acknowledgement, tells that the segment has delivered it.
    transmit_frame_stu after = ack;
    WriteU16(after.type, FRAME_TYPE_DISCOVER);
    WriteU16(after.code, CODE_DISCOVER_REQ);
    ASSERT_TRUE(late->Send(reinterpret_cast<const uint8_t*>(&after), kFrameSize));
    ASSERT_TRUE(WaitFor([&] { return manager_->GetReportFrameCount() > heard; }));
    EXPECT_EQ(Counters().chunks_acknowledged.load(), 0u);
    EXPECT_EQ(Row(0).para_status, STATUS_OPERATING);
}

TEST_F(TransmitEngineTest, AThousandAndTwentyFourWorkersAllSucceed) {
    constexpr size_t kWorkers = 1024;
    sim_device_options options;
    options.count = kWorkers;
    StartDevices(options);
    std::string content = Pattern(2500);  // three chunks each
    std::string path = WriteFile("para.xml", content);
    for (size_t i = 0; i < kWorkers; ++i) {
        transmit_job_stu job = Job(i, JOB_PARA);
        ASSERT_TRUE(SetJobText(job.para_path, path));
        ASSERT_TRUE(Start(job)) << i;
    }
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Counters().transfers_succeeded.load(), kWorkers);
    EXPECT_EQ(Counters().transfers_failed.load(), 0u);
    EXPECT_EQ(Counters().chunks_acknowledged.load(), 3 * kWorkers);
    std::vector<sim_transfer_record> received = Received();
    ASSERT_EQ(received.size(), kWorkers);
    std::set<mac_address> devices;
    for (const sim_transfer_record& record : received) {
        devices.insert(record.device);
        EXPECT_EQ(record.content.size(), content.size());
    }
    EXPECT_EQ(devices.size(), kWorkers);
    // The listener, on its own handle beside the shared one, still records reports.
    EXPECT_TRUE(WaitFor([&] { return Row(kWorkers - 1).para_status == STATUS_OPERATE_SUCCESS; }));
}

// A link whose handles accept a filter but let every frame through, as a real
// handle does with the frames queued before its filter took effect.
class CUnfilteredHandle : public test::CWrappedLinkHandle {
public:
    using CWrappedLinkHandle::CWrappedLinkHandle;
    bool SetFilter(const std::string&) override { return true; }
};
using CUnfilteredProvider = test::CWrappedLinkProvider<CUnfilteredHandle>;

// Every way acknowledgements can reach the workers, and whether the frames are
// routed to a worker by their source before it sees them.
struct receive_path_case {
    TransmitReceivePath path;
    const char* name;
    bool routed_by_source;
};

void PrintTo(const receive_path_case& c, std::ostream* out) {
    *out << c.name;
}

const receive_path_case kReceivePaths[] = {
    {TransmitReceivePath::EventLoop, "EventLoop", true},
    {TransmitReceivePath::SharedByAdapter, "SharedByAdapter", true},
    {TransmitReceivePath::SharedReceiveOwnSend, "SharedReceiveOwnSend", true},
    {TransmitReceivePath::OwnHandle, "OwnHandle", false},
};

class TransmitReceivePathTest : public TransmitEngineTest,
                                public ::testing::WithParamInterface<receive_path_case> {};

TEST_P(TransmitReceivePathTest, OnlyTheAddressedDeviceCanAcknowledgeEvenWithoutAFilter) {
    sim_device_options options;
    options.count = 3;
    options.silent = true;
    // On a fast clock: both transfers fail after their whole budget.
    UseFastClock();
    StartDevices(options);
    manager_->SetLinkProvider(std::make_shared<CUnfilteredProvider>(network_->Provider()));
    manager_->GetTransmitWorkers().SetReceivePath(GetParam().path);
    transmit_job_stu file_job = Job(0, JOB_PARA);
    ASSERT_TRUE(SetJobText(file_job.para_path, WriteFile("para.xml", "tiny")));
    transmit_job_stu text_job = Job(1, JOB_ANTITHEFT);
    ASSERT_TRUE(SetJobText(text_job.command, "{}"));
    ASSERT_TRUE(Start(file_job));
    ASSERT_TRUE(Start(text_job));
    ASSERT_TRUE(WaitFor([&] {
        return Copies(0, FRAME_TYPE_PARA, 1) > 0 && Copies(1, FRAME_TYPE_ANTITHEFT, 1) > 0;
    }));

    // Device 2 answers what devices 0 and 1 were sent, in every form an
    // acknowledgement can take.
    std::unique_ptr<CSimEndpoint> forger =
        network_->Segment()->OpenEndpoint(SIM_STATION_DEVICES, 1 << 20);
    const struct {
        uint16_t type, sequence;
    } forged[] = {
        {FRAME_TYPE_PARA, 1}, {FRAME_TYPE_PARA, kSequenceWildcard}, {FRAME_TYPE_ANTITHEFT, 1}};
    for (const auto& f : forged) {
        transmit_frame_stu ack{};
        SetFrameHeader(&ack, kSimAdapterMac, MacBytes(2));
        WriteU16(ack.type, f.type);
        WriteU16(ack.code, CODE_ACK);
        WriteU16(ack.sequence, f.sequence);
        ASSERT_TRUE(forger->Send(reinterpret_cast<const uint8_t*>(&ack), kFrameSize));
    }
    ASSERT_TRUE(WaitForWorkers());
    if (GetParam().routed_by_source) {
        // Routed by their source, the forgeries reach neither worker.
        EXPECT_GE(manager_->GetTransmitWorkers().Unrouted(), std::size(forged));
        EXPECT_EQ(Counters().foreign_frames.load(), 0u);
    } else {
        // Unfiltered, every forgery reaches both workers: only the engine's own
        // check of the source keeps it from acknowledging a chunk.
        EXPECT_EQ(manager_->GetTransmitWorkers().Unrouted(), 0u);
        EXPECT_GE(Counters().foreign_frames.load(), 2u * std::size(forged));
    }
    EXPECT_EQ(Counters().chunks_acknowledged.load(), 0u);
    EXPECT_EQ(Row(0).para_status, STATUS_TRANSMIT_FAIL);
    EXPECT_EQ(Row(1).antitheft_status, STATUS_TRANSMIT_FAIL);
}

// Two simulated adapters for the engine: the first opens as "sim0", the second
// segment's adapter as "sim1".
constexpr const char* kSecondAdapterName = "sim1";

class CTwoAdapterProvider : public CLinkProvider {
public:
    CTwoAdapterProvider(std::shared_ptr<CLinkProvider> first, std::shared_ptr<CLinkProvider> second)
        : first_(std::move(first)), second_(std::move(second)) {}
    std::unique_ptr<CLinkHandle> Open(const std::string& device, const link_open_options& options,
                                      LinkOpenError* error_kind, std::string* error_text) override {
        return device == kSecondAdapterName
                   ? second_->Open(kSimAdapterName, options, error_kind, error_text)
                   : first_->Open(device, options, error_kind, error_text);
    }
    bool ListCaptureDevices(std::vector<std::string>* names, std::string*) override {
        names->assign({kSimAdapterName, kSecondAdapterName});
        return true;
    }
    std::vector<local_adapter_node> ListAdapters() override { return first_->ListAdapters(); }
    std::shared_ptr<const CClock> Clock() const override { return first_->Clock(); }

private:
    std::shared_ptr<CLinkProvider> first_;
    std::shared_ptr<CLinkProvider> second_;
};

// The adapter can change between two runs (the adapter page, a new Init): each
// transfer must go out on the adapter in use when it starts, not on the one a
// worker or an earlier transfer saw.
TEST_P(TransmitReceivePathTest, EachTransferGoesOutOnTheAdapterInUseWhenItStarts) {
    StartDevices(sim_device_options{});
    // Behind the second adapter, a device with the same MAC as the first one's.
    sim_device_options behind_second;
    behind_second.record_transfers = true;
    CSimulatedNetwork second(behind_second);
    std::string error;
    ASSERT_TRUE(second.Start(&error)) << error;
    ASSERT_EQ(second.Devices().Devices()[0].mac, MacBytes(0));
    manager_->SetLinkProvider(
        std::make_shared<CTwoAdapterProvider>(network_->Provider(), second.Provider()));
    manager_->GetTransmitWorkers().SetReceivePath(GetParam().path);
    auto transfers_into = [](CSimulatedNetwork& network) {
        size_t count = 0;
        network.Devices().WithModel(
            [&](const CDeviceModel& model) { count = model.CompletedTransfers().size(); });
        return count;
    };
    const std::string path = WriteFile("para.xml", Pattern(1500));
    const struct {
        const char* adapter;
        size_t first_transfers, second_transfers;  // completed behind each, so far
    } runs[] = {
        {kSimAdapterName, 1, 0},
        {kSecondAdapterName, 1, 1},
        {kSimAdapterName, 2, 1},
    };
    for (const auto& run : runs) {
        manager_->SetAdapterDeviceName(run.adapter);
        ASSERT_TRUE(manager_->Init()) << run.adapter;
        transmit_job_stu job = Job(0, JOB_PARA);
        ASSERT_TRUE(SetJobText(job.para_path, path));
        ASSERT_TRUE(Start(job)) << run.adapter;
        ASSERT_TRUE(WaitForWorkers()) << run.adapter;
        EXPECT_EQ(transfers_into(*network_), run.first_transfers) << run.adapter;
        EXPECT_EQ(transfers_into(second), run.second_transfers) << run.adapter;
    }
    EXPECT_EQ(Counters().transfers_succeeded.load(), std::size(runs));
    EXPECT_EQ(Counters().transfers_failed.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, TransmitReceivePathTest, ::testing::ValuesIn(kReceivePaths),
                         [](const ::testing::TestParamInfo<receive_path_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TransmitEngineTest, TextsTooLongForTheJobAreRefusedNotCut) {
    StartDevices(sim_device_options{});
    transmit_job_stu job = Job(0, JOB_PARA);
    EXPECT_TRUE(SetJobText(job.para_path, std::string(259, 'p')));
    EXPECT_FALSE(SetJobText(job.para_path, std::string(260, 'p')));
    EXPECT_STREQ(job.para_path, "");
    EXPECT_FALSE(SetJobText(job.command, std::string("a\0b", 3)));

    ASSERT_TRUE(store_->SetParaStatus(Mac(0), STATUS_OPERATE_SUCCESS));
    apply_start refused =
        SendFiles(*manager_, *store_, {Mac(0)}, JOB_PARA, "", "/" + std::string(300, 'x'));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "The configuration file path is too long!");
    EXPECT_EQ(Row(0).para_status, STATUS_OPERATE_SUCCESS);  // nothing was touched
    EXPECT_EQ(manager_->GetTransmitWorkers().Running(), 0u);
}

TEST_F(TransmitEngineTest, TheEnginesStatusNeverHidesAReportThatCameFirst) {
    StartDevices(sim_device_options{});
    ASSERT_TRUE(store_->SetAntiTheftStatus(Mac(0), STATUS_LOCKCODE_MISMATCH));
    EXPECT_FALSE(store_->SetTransmitStatus(OPERATION_ANTITHEFT, Mac(0), STATUS_TRANSMIT_FINISH));
    EXPECT_EQ(Row(0).antitheft_status, STATUS_LOCKCODE_MISMATCH);
    ASSERT_TRUE(store_->SetLogoStatus(Mac(0), STATUS_OPERATING));
    EXPECT_TRUE(store_->SetTransmitStatus(OPERATION_LOGO, Mac(0), STATUS_TRANSMIT_FAIL));
    EXPECT_EQ(Row(0).logo_status, STATUS_TRANSMIT_FAIL);
}

}  // namespace
}  // namespace plindar
