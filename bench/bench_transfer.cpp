// Transfers to a batch of devices: how fast files reach them, what silent devices
// cost while their retransmission budget runs out, and what up to four thousand
// jobs hold in memory and in threads. Every case runs twice in the same run, with
// a thread per device on the adapter's shared receive path (the earlier design)
// and on the adapter's event loop, so machine noise hits both; and what polling
// every job's progress costs a transfer. Prints figures beside their targets;
// asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "content/apply_jobs.h"
#include "protocol/ac_transmit_manage.h"
#include "protocol/pcap_link.h"
#include "protocol/transfer_progress.h"
#include "records/sql_management.h"
#include "sim/simulated_network.h"

using namespace plindar;
using namespace plindar::bench;

namespace {

constexpr size_t kKiB = 1024;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
// The configuration file is 256 KiB, the size the speed targets name.
constexpr size_t kConfigBytes = 256 * kKiB;
constexpr size_t kManyDevicesBytes = 64 * kKiB;
constexpr uint32_t kManyDevices = 4096;
// How often the engine's threads are counted while a case runs.
constexpr auto kThreadSampleStep = std::chrono::milliseconds(10);
constexpr size_t kLogoBytes = 10 * kKiB;
// One chunk: a silent device fails on the first, so more would change nothing.
constexpr size_t kSilentFileBytes = 1 * kKiB;
// Fixed seeds make every run send the same bytes. Each file uses the seed plus its own offset, so
// the four files differ.
constexpr uint64_t kFileSeed = 20240611;

// Discovery gives up after 30 s. It asks again every 3 s for devices whose reply was missed, and
// checks the store every millisecond.
constexpr auto kDiscoveryLimit = std::chrono::seconds(30);
constexpr auto kRediscoverEvery = std::chrono::seconds(3);
constexpr auto kStorePollStep = std::chrono::milliseconds(1);
// Far above the longest case (the silent budget of about 5 s).
constexpr auto kJobLimit = std::chrono::seconds(120);

// The 256 and 1024 rows are the ones checked against the speed targets.
constexpr uint32_t kTargetDevices = 256;
constexpr double kTargetChunksPerSecond = 150000.0;
constexpr double kTargetSilentCpuSeconds = 0.2;
constexpr double kTargetMemoryMiB = 80.0;
constexpr double kTargetCpuMicrosecondsPerChunk = 8.0;
constexpr size_t kTargetEngineThreads = 8;
constexpr uint32_t kLargestBatch = 1024;
constexpr double kTargetLargestChunksPerSecond = 150000.0;
// "Flat" CPU per chunk: the largest batch may cost this much more than the 64 one.
constexpr uint32_t kFlatFromDevices = 64;
constexpr double kFlatCpuTolerance = 1.25;
constexpr double kMicrosecondsPerSecond = 1e6;
// Threads that spent less than this in a case are left out of its breakdown.
constexpr double kShownThreadCpuSeconds = 0.01;

// The progress poll of the comparison: every device's progress read as often as
// the CLI redraws its progress line, the most frequent reader there is (the
// device list reads once a second).
constexpr auto kProgressPollPeriod = std::chrono::milliseconds(200);
// Rounds of the comparison, each one case without and one with the poll.
constexpr int kPollComparisonRounds = 3;
constexpr double kTargetPollCostPercent = 3.0;

// The kind picks the file a case sends, in bench_files::For, and the target lines it is checked
// against, in PrintTargets.
enum CaseKind { CASE_CONFIG, CASE_LOGO, CASE_SILENT, CASE_MANY };

struct transfer_case {
    const char* name;
    CaseKind kind;
    uint32_t devices;
    TransmitJobKind job;
    size_t bytes;
};

// Each row runs once per design, giving twelve rows per segment. The config rows scale the batch
// from 64 to 1024 devices with the same file.
const transfer_case kCases[] = {
    {"config", CASE_CONFIG, 64, JOB_PARA, kConfigBytes},
    {"config", CASE_CONFIG, 256, JOB_PARA, kConfigBytes},
    {"config", CASE_CONFIG, 1024, JOB_PARA, kConfigBytes},
    {"logo", CASE_LOGO, 256, JOB_LOGO, kLogoBytes},
    {"silent budget", CASE_SILENT, 256, JOB_PARA, kSilentFileBytes},
    {"many", CASE_MANY, kManyDevices, JOB_PARA, kManyDevicesBytes},
};

struct receive_design {
    const char* name;
    TransmitReceivePath path;
};

// The earlier design first, so each pair of rows reads old then new. The designs
// before the shared receive path (a capture handle per thread) are still
// selectable in the engine, but were measured beside it in earlier runs.
const receive_design kDesigns[] = {
    {"thread", TransmitReceivePath::SharedByAdapter},
    {"loop", TransmitReceivePath::EventLoop},
};

// Reads every worker's progress on a timer while a case runs, as a front end's
// poll does; told to stop and joined when the case ends.
class CProgressPoller {
public:
    // thread_ is declared last, so the mutex, the condition variable, stop_ and the counters all
    // exist before the thread it starts uses them.
    CProgressPoller(const CTransferProgressBoard& board, std::chrono::milliseconds period)
        : board_(board), period_(period), thread_([this] { Run(); }) {}
    ~CProgressPoller() {
        {
            // stop_ is set under the mutex, so the poller cannot test the predicate, miss the
            // notify and then sleep out a whole period.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    uint64_t Polls() const { return polls_.load(); }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for returns false on timeout, which triggers one round of reads, and returns true
        // once stop_ is set. The lock is held during the reads, but only the destructor ever takes
        // it.
        while (!wake_.wait_for(lock, period_, [this] { return stop_; })) {
            uint64_t bytes = 0;
            // The device list is read again each round, so the poll covers the devices the run has
            // at that moment.
            for (const std::string& mac : board_.Run().devices) {
                transfer_progress_stu progress;
                if (board_.Read(mac, &progress)) {
                    bytes += progress.bytes;
                }
            }
            bytes_seen_.store(bytes, std::memory_order_relaxed);
            // Each finished round adds one, and RunCase reports the total through Polls.
            polls_.fetch_add(1);
        }
    }

    const CTransferProgressBoard& board_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<uint64_t> polls_{0};
    std::atomic<uint64_t> bytes_seen_{0};
    std::thread thread_;
};

// One printed row: one case on one design.
struct case_figures {
    const transfer_case* plan = nullptr;
    const receive_design* design = nullptr;
    std::string problem;  // why the case could not run or ended early; "" when fine
    size_t devices = 0;   // found by discovery, and sent to
    size_t not_started = 0;
    double wall_seconds = 0;
    double cpu_seconds = 0;
    cpu_split cpu_modes;                       // cpu_seconds in user and system mode
    std::map<std::string, cpu_split> threads;  // what each named thread spent
    double far_cpu_seconds = -1;               // the simulator process's own, when it is one
    double peak_rss_mib = 0;
    double buffer_mib = 0;
    size_t engine_threads = 0;  // most threads the engine ran at once
    uint64_t chunks = 0;
    uint64_t frames = 0;
    uint64_t retransmissions = 0;
    uint64_t succeeded = 0;
    uint64_t failed = 0;
    uint64_t send_errors = 0;
    uint64_t progress_polls = 0;  // rounds of the progress poll, when it ran
    // What the far end and the link saw, shown when a loss-free case lost frames.
    std::string link_note;

    // Rates are 0 instead of a division by zero when no time passed or no chunk was acknowledged.
    double ChunksPerSecond() const { return wall_seconds > 0 ? chunks / wall_seconds : 0; }
    double CpuMicrosecondsPerChunk() const {
        return chunks > 0 ? cpu_seconds * kMicrosecondsPerSecond / chunks : 0;
    }
    // This adds the measured peak and the configured kernel buffers. The veth header explains that
    // the rings are counted twice there.
    double MemoryMiB() const { return peak_rss_mib + buffer_mib; }
};

std::string MakeFolder() {
    char pattern[] = "/tmp/plindar-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure the function returns an empty string, which
    // every caller checks.
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) + "/" : std::string();
}

bool WriteRandomFile(const std::string& path, size_t bytes, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<char> content(bytes);
    // Each draw yields 64 bits, and the cast keeps one byte per draw.
    std::generate(content.begin(), content.end(), [&] { return static_cast<char>(random()); });
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

// The files every case sends, written once.
struct bench_files {
    std::string folder;
    std::string config;
    std::string logo;
    std::string small;
    std::string many;

    const std::string& For(const transfer_case& plan) const {
        switch (plan.kind) {
            case CASE_LOGO:
                return logo;
            case CASE_SILENT:
                return small;
            case CASE_MANY:
                return many;
            // CASE_CONFIG takes this branch.
            default:
                return config;
        }
    }
};

// Discovers the devices the way the operator would, so that the jobs go to the
// MACs the devices really answered with.
std::vector<std::string> DiscoverDevices(AcTransmitManage& manager, CSqlManagement& store,
                                         uint32_t wanted) {
    auto start = std::chrono::steady_clock::now();
    // last_request is set one full period in the past, so the first pass of the loop sends a
    // discovery request at once.
    auto last_request = start - kRediscoverEvery;
    // The loop ends when the store holds `wanted` devices or after 30 s. It may return fewer MACs,
    // and RunCase notes that.
    while (static_cast<uint32_t>(store.CountDevices()) < wanted &&
           std::chrono::steady_clock::now() - start < kDiscoveryLimit) {
        if (std::chrono::steady_clock::now() - last_request >= kRediscoverEvery) {
            manager.SendDiscover();
            last_request = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(kStorePollStep);
    }
    std::vector<ap_info_stu> rows;
    int total = 0, ok = 0, failed = 0;
    store.QueryDevices(&rows, &total, &ok, &failed, true, SORT_BY_MAC, "");
    std::vector<std::string> macs;
    for (const ap_info_stu& row : rows) {
        macs.emplace_back(row.mac);
    }
    return macs;
}

// One case on a link whose far end is already running. Fresh store and manager:
// the workers' counters add up over a manager's life.
case_figures RunCase(const transfer_case& plan, const receive_design& design,
                     std::shared_ptr<CLinkProvider> link, const std::string& device,
                     const mac_address& adapter, const std::string& file, pid_t far_end,
                     bool poll_progress = false) {
    case_figures figures;
    figures.plan = &plan;
    figures.design = &design;
    std::string folder = MakeFolder();
    if (folder.empty()) {
        figures.problem = "cannot make a temporary folder";
        return figures;
    }
    {
        // This inner scope destroys the store and the manager before their folder is removed at
        // the end.
        CSqlManagement store(folder, nullptr);
        AcTransmitManage manager(&store, link);
        manager.SetRunLogFolder(folder);
        manager.SetAdapterMac(adapter);
        manager.SetAdapterDeviceName(device);
        if (!manager.Init()) {
            figures.problem = "cannot listen on " + device;
        } else {
            std::vector<std::string> macs = DiscoverDevices(manager, store, plan.devices);
            figures.devices = macs.size();
            // A short discovery still runs the case on the devices that were found; the shortfall
            // is recorded as the row's problem.
            if (macs.size() < plan.devices) {
                figures.problem = "discovery found only " + std::to_string(macs.size()) + " of " +
                                  std::to_string(plan.devices) + " devices";
            }
            CTransmitWorkers& workers = manager.GetTransmitWorkers();
            // The receive path is chosen before SendFiles starts any worker.
            workers.SetReceivePath(design.path);
            transmit_counters& counters = workers.Counters();
            // The starting readings are taken just before the jobs start, so discovery is not
            // counted. The far end is -1 in process, and then it is not read.
            double cpu_start = CpuSeconds();
            const cpu_split modes_start = ProcessCpuSplit();
            const std::map<std::string, cpu_split> threads_start = ThreadCpuByName();
            double far_start = far_end > 0 ? ProcessCpuSeconds(far_end) : -1;
            std::unique_ptr<CProgressPoller> poller;
            if (poll_progress) {
                poller = std::make_unique<CProgressPoller>(workers.Progress(), kProgressPollPeriod);
            }
            std::atomic<bool> counting{true};
            std::atomic<size_t> most_threads{0};
            // Every 10 ms the sampler keeps the highest engine thread count seen. Only this thread
            // writes most_threads, so the read-then-store cannot lose an update. A peak shorter
            // than one step can slip between samples.
            std::thread thread_counter([&] {
                while (counting.load()) {
                    const size_t now = workers.EngineThreads();
                    if (now > most_threads.load()) {
                        most_threads.store(now);
                    }
                    std::this_thread::sleep_for(kThreadSampleStep);
                }
            });
            auto start = std::chrono::steady_clock::now();
            apply_start started = SendFiles(manager, store, macs, plan.job, file, file);
            // This waits up to 120 s for every worker and returns false if some are still running.
            bool finished = workers.WaitAll(kJobLimit);
            // Read while the loop lingers: its threads' times go with them when they end.
            figures.threads = CpuSpent(threads_start, ThreadCpuByName());
            counting.store(false);
            thread_counter.join();
            figures.engine_threads = most_threads.load();
            if (poller) {
                figures.progress_polls = poller->Polls();
                poller.reset();
            }
            figures.wall_seconds = SecondsSince(start);
            // The whole process's CPU is counted here, including the poller and the sampler
            // threads.
            figures.cpu_seconds = CpuSeconds() - cpu_start;
            const cpu_split modes_end = ProcessCpuSplit();
            figures.cpu_modes = {modes_end.user - modes_start.user,
                                 modes_end.system - modes_start.system};
            // The simulator's share is set only when both readings worked; otherwise it stays -1
            // and PrintRow shows "-".
            if (far_end > 0 && far_start >= 0) {
                double far_now = ProcessCpuSeconds(far_end);
                figures.far_cpu_seconds = far_now >= 0 ? far_now - far_start : -1;
            }
            if (!started.ok) {
                figures.problem = "the run did not start: " + started.message;
            } else if (!finished) {
                figures.problem = "workers still running after the limit";
            }
            figures.not_started = started.not_started.size();
            // Configured kernel buffers: one per worker, or the one shared handle's.
            const double per_worker =
                static_cast<double>(started.started.size()) * kWorkerBufferBytes / kBytesPerMiB;
            const double shared = kListenerBufferBytes / kBytesPerMiB;
            // Both designs in kDesigns, SharedByAdapter and EventLoop, reach the last branch and
            // count only the shared handle's buffer.
            figures.buffer_mib = design.path == TransmitReceivePath::OwnHandle ? per_worker
                                 : design.path == TransmitReceivePath::SharedReceiveOwnSend
                                     ? shared + per_worker
                                     : shared;
            // Because each case has a fresh manager, its counters start at zero, and their values
            // are this case's alone.
            figures.chunks = counters.chunks_acknowledged.load();
            figures.frames = counters.frames_sent.load();
            figures.retransmissions = counters.retransmissions.load();
            figures.succeeded = counters.transfers_succeeded.load();
            figures.failed = counters.transfers_failed.load();
            figures.send_errors = counters.send_errors.load();
        }
    }
    std::filesystem::remove_all(folder);
    return figures;
}

std::string SizeText(size_t bytes) {
    // For example, 262144 shows as "256 KiB" and 1000 shows as "1000 B".
    return bytes % kKiB == 0 ? std::to_string(bytes / kKiB) + " KiB" : std::to_string(bytes) + " B";
}

void PrintHeader() {
    std::printf("%-14s %-6s %7s %8s %8s %9s %7s %7s %8s %7s %8s %7s %8s %7s %9s %8s\n", "case",
                "engine", "devices", "file", "wall s", "chunks/s", "CPU s", "us/chk", "RSS MiB",
                "buf MiB", "mem MiB", "threads", "frames", "retrans", "ok/failed", "devsim s");
}

void PrintRow(const case_figures& f) {
    char far[32] = "-";
    if (f.far_cpu_seconds >= 0) {
        std::snprintf(far, sizeof(far), "%.2f", f.far_cpu_seconds);
    }
    char outcome[32];
    std::snprintf(outcome, sizeof(outcome), "%llu/%llu",
                  static_cast<unsigned long long>(f.succeeded),
                  static_cast<unsigned long long>(f.failed));
    std::printf(
        "%-14s %-6s %7zu %8s %8.3f %9.0f %7.2f %7.1f %8.1f %7.1f %8.1f %7zu %8llu %7llu %9s "
        "%8s\n",
        f.plan->name, f.design->name, f.devices, SizeText(f.plan->bytes).c_str(), f.wall_seconds,
        f.ChunksPerSecond(), f.cpu_seconds, f.CpuMicrosecondsPerChunk(), f.peak_rss_mib,
        f.buffer_mib, f.MemoryMiB(), f.engine_threads, static_cast<unsigned long long>(f.frames),
        static_cast<unsigned long long>(f.retransmissions), outcome, far);
    if (!f.problem.empty()) {
        std::printf("  note: %s\n", f.problem.c_str());
    }
    // The breakdown is printed only when at least one chunk was acknowledged.
    if (f.chunks > 0) {
        std::printf("  CPU s: user %.2f, system %.2f; by thread (user+system):", f.cpu_modes.user,
                    f.cpu_modes.system);
        for (const auto& [name, spent] : f.threads) {
            // Threads under 0.01 s are left out so that the line stays short.
            if (spent.Total() >= kShownThreadCpuSeconds) {
                std::printf(" %s %.2f+%.2f", name.c_str(), spent.user, spent.system);
            }
        }
        std::printf("\n");
    }
    if (f.send_errors > 0) {
        std::printf("  note: %llu frames could not be sent\n",
                    static_cast<unsigned long long>(f.send_errors));
    }
    if (!f.link_note.empty()) {
        std::printf("  note: %s\n", f.link_note.c_str());
    }
    if (f.not_started > 0) {
        std::printf("  note: %zu workers could not be started\n", f.not_started);
    }
    // Each row is flushed as its case ends, so progress shows even when stdout is a pipe.
    std::fflush(stdout);
}

const char* Verdict(bool met) {
    return met ? "meets" : "misses";
}

// The row of one configuration case, or null when it did not run cleanly.
const case_figures* FindConfigRow(const std::vector<case_figures>& rows, uint32_t devices,
                                  TransmitReceivePath path) {
    // Only a clean row counts. If the 64 or 1024 row had a problem, the flatness check below is
    // skipped.
    for (const case_figures& f : rows) {
        if (f.plan->kind == CASE_CONFIG && f.plan->devices == devices && f.design->path == path &&
            f.problem.empty()) {
            return &f;
        }
    }
    return nullptr;
}

void PrintTargets(const std::vector<case_figures>& rows, const char* link_note) {
    std::printf("targets%s (event loop):\n", link_note);
    for (const case_figures& f : rows) {
        // Targets are judged only on event-loop rows that ran cleanly.
        if (f.design->path != TransmitReceivePath::EventLoop || !f.problem.empty()) {
            continue;
        }
        // The 256 and 1024 rows get the speed line. The 1024 row also gets the threads and memory
        // line below.
        if (f.plan->kind == CASE_CONFIG &&
            (f.plan->devices == kTargetDevices || f.plan->devices == kLargestBatch)) {
            std::printf(
                "  %u x 256 KiB: %.0f chunks/s (>= %.0f) %s; %llu retransmissions (none) %s; "
                "%.1f us CPU per chunk (<= %.0f) %s\n",
                f.plan->devices, f.ChunksPerSecond(), kTargetChunksPerSecond,
                Verdict(f.ChunksPerSecond() >= kTargetChunksPerSecond),
                static_cast<unsigned long long>(f.retransmissions), Verdict(f.retransmissions == 0),
                f.CpuMicrosecondsPerChunk(), kTargetCpuMicrosecondsPerChunk,
                Verdict(f.CpuMicrosecondsPerChunk() <= kTargetCpuMicrosecondsPerChunk));
        }
        if (f.plan->kind == CASE_CONFIG && f.plan->devices == kLargestBatch) {
            std::printf(
                "  %u devices: %zu engine threads (<= %zu) %s; %.1f MiB resident (< %.0f) %s\n",
                kLargestBatch, f.engine_threads, kTargetEngineThreads,
                Verdict(f.engine_threads <= kTargetEngineThreads), f.peak_rss_mib, kTargetMemoryMiB,
                Verdict(f.peak_rss_mib < kTargetMemoryMiB));
        }
        if (f.plan->kind == CASE_SILENT && f.plan->devices == kTargetDevices) {
            std::printf("  %u silent devices: %.2f CPU-s (<= %.1f) %s\n", kTargetDevices,
                        f.cpu_seconds, kTargetSilentCpuSeconds,
                        Verdict(f.cpu_seconds <= kTargetSilentCpuSeconds));
        }
        // This meets the target only when nothing failed and all 4096 succeeded, so a short
        // discovery misses even if every device found succeeded.
        if (f.plan->kind == CASE_MANY) {
            std::printf("  %u x %s: %llu of %zu succeeded %s\n", f.plan->devices,
                        SizeText(f.plan->bytes).c_str(),
                        static_cast<unsigned long long>(f.succeeded), f.devices,
                        Verdict(f.failed == 0 && f.succeeded == f.plan->devices));
        }
    }
    const case_figures* small =
        FindConfigRow(rows, kFlatFromDevices, TransmitReceivePath::EventLoop);
    const case_figures* large = FindConfigRow(rows, kLargestBatch, TransmitReceivePath::EventLoop);
    // For example, 4.0 us at 64 devices and 4.8 us at 1024 meets the target, since 4.8 <= 4.0 x
    // 1.25 = 5.0.
    if (small && large) {
        std::printf("  CPU per chunk flat from %u to %u devices: %.1f -> %.1f us (<= x%.2f) %s\n",
                    kFlatFromDevices, kLargestBatch, small->CpuMicrosecondsPerChunk(),
                    large->CpuMicrosecondsPerChunk(), kFlatCpuTolerance,
                    Verdict(large->CpuMicrosecondsPerChunk() <=
                            small->CpuMicrosecondsPerChunk() * kFlatCpuTolerance));
    }
    std::fflush(stdout);
}

std::vector<case_figures> RunInProcess(const bench_files& files) {
    std::vector<case_figures> rows;
    for (const transfer_case& plan : kCases) {
        for (const receive_design& design : kDesigns) {
            // The mark is reset before the network is built, so the simulated devices' memory
            // counts toward the peak.
            ResetPeakRss();
            sim_device_options options;
            options.count = plan.devices;
            // With lossless discovery every device answers. The silent case makes the devices
            // never answer transfers.
            options.lossless_discovery = true;
            options.silent = plan.kind == CASE_SILENT;
            case_figures figures;
            {
                CSimulatedNetwork network(options);
                std::string error;
                if (network.Start(&error)) {
                    // A far end of -1 means there is no separate simulator process to read.
                    figures = RunCase(plan, design, network.Provider(), kSimAdapterName,
                                      kSimAdapterMac, files.For(plan), -1);
                } else {
                    // plan and design are set even here, because PrintRow and PrintTargets
                    // dereference them.
                    figures.plan = &plan;
                    figures.design = &design;
                    figures.problem = "the simulated segment did not start: " + error;
                }
                // The peak is read inside the scope, while the simulated network still holds its
                // memory.
                figures.peak_rss_mib = PeakRssSinceResetMiB();
            }
            PrintRow(figures);
            rows.push_back(figures);
        }
    }
    return rows;
}

// Frames the kernel dropped on the veth pair, both ends, both directions.
struct link_drops {
    uint64_t host_rx = 0, host_tx = 0, devices_rx = 0, devices_tx = 0;
};

link_drops ReadLinkDrops(const BenchVeth& veth) {
    return link_drops{
        InterfaceCounter(veth.host, "rx_dropped"), InterfaceCounter(veth.host, "tx_dropped"),
        InterfaceCounter(veth.devices, "rx_dropped"), InterfaceCounter(veth.devices, "tx_dropped")};
}

// Where a frame of a loss-free case went missing: the veth counters, and the
// simulator's own closing figures (chunks it saw against acknowledgements sent).
std::string DescribeLoss(const link_drops& before, const link_drops& after,
                         const std::string& closing) {
    // The output is kept from "stopped" onward, which is the simulator's closing figures. If
    // "stopped" is absent, the whole output is used.
    std::string stopped = closing;
    size_t line = stopped.find("stopped");
    if (line != std::string::npos) {
        stopped = stopped.substr(line);
    }
    // Trailing line ends are stripped so that the note prints on one line.
    while (!stopped.empty() && (stopped.back() == '\n' || stopped.back() == '\r')) {
        stopped.pop_back();
    }
    char text[160];
    // snprintf cuts the text to 159 characters and always ends it with a terminator.
    std::snprintf(text, sizeof(text),
                  "veth drops during the case: host rx %llu tx %llu, devices rx %llu tx %llu; "
                  "devsim ",
                  static_cast<unsigned long long>(after.host_rx - before.host_rx),
                  static_cast<unsigned long long>(after.host_tx - before.host_tx),
                  static_cast<unsigned long long>(after.devices_rx - before.devices_rx),
                  static_cast<unsigned long long>(after.devices_tx - before.devices_tx));
    return text + stopped;
}

// One case against a fresh plindar-devsim, so each design meets a simulator that
// has seen nothing before.
case_figures RunCaseOverVeth(const transfer_case& plan, const receive_design& design,
                             const bench_files& files, const BenchVeth& veth,
                             const std::shared_ptr<CLinkProvider>& link, const mac_address& adapter,
                             bool poll_progress = false) {
    // The simulator runs as its own process, so the peak read afterwards is the sender's alone.
    ResetPeakRss();
    std::vector<std::string> argv = {std::string(PLINDAR_STAGE_DIR) + "/plindar-devsim",
                                     "--interface",
                                     veth.devices,
                                     "--count",
                                     std::to_string(plan.devices),
                                     "--lossless-discovery"};
    if (plan.kind == CASE_SILENT) {
        argv.push_back("--silent");
    }
    case_figures figures;
    int out_fd = -1;
    // This waits until "ready" appears on the simulator's stdout, allowing at most 10 s between
    // outputs.
    pid_t devsim = StartAndWait(argv, "ready", &out_fd);
    if (devsim < 0) {
        figures.plan = &plan;
        figures.design = &design;
        figures.problem = "could not start plindar-devsim";
    } else {
        // Drops are read just around the case, so earlier cases' drops on the same pair do not
        // count.
        link_drops before = ReadLinkDrops(veth);
        figures =
            RunCase(plan, design, link, veth.host, adapter, files.For(plan), devsim, poll_progress);
        link_drops after = ReadLinkDrops(veth);
        std::string closing = StopChildAndCollect(devsim, out_fd);
        // Silent devices cause retransmissions by design, so only the other cases get a loss note.
        if (plan.kind != CASE_SILENT && figures.retransmissions > 0) {
            figures.link_note = DescribeLoss(before, after, closing);
        }
    }
    // The peak is read even when the simulator did not start, so every row carries one.
    figures.peak_rss_mib = PeakRssSinceResetMiB();
    return figures;
}

std::vector<case_figures> RunOverVeth(const bench_files& files, const BenchVeth& veth) {
    std::vector<case_figures> rows;
    // One capture provider serves every case and design.
    auto link = std::make_shared<CPcapLinkProvider>();
    mac_address adapter{};
    // This copies the MAC of the listed adapter whose name matches the host end of the pair.
    for (const local_adapter_node& node : link->ListAdapters()) {
        if (std::string(node.info.adapter_name) == veth.host) {
            std::copy_n(node.info.hardware_address, kMacLength, adapter.begin());
        }
    }
    for (const transfer_case& plan : kCases) {
        for (const receive_design& design : kDesigns) {
            rows.push_back(RunCaseOverVeth(plan, design, files, veth, link, adapter));
            PrintRow(rows.back());
        }
    }
    return rows;
}

// The 256 x 256 KiB case over veth on the shared receive path without and with
// the progress poll, taken in turn so that the machine's other load falls on both
// alike.
void ComparePollOverVeth(const bench_files& files, const BenchVeth& veth) {
    auto link = std::make_shared<CPcapLinkProvider>();
    mac_address adapter{};
    for (const local_adapter_node& node : link->ListAdapters()) {
        if (std::string(node.info.adapter_name) == veth.host) {
            std::copy_n(node.info.hardware_address, kMacLength, adapter.begin());
        }
    }
    // kCases has exactly one configuration row with 256 devices.
    const transfer_case* plan = nullptr;
    for (const transfer_case& c : kCases) {
        if (c.kind == CASE_CONFIG && c.devices == kTargetDevices) {
            plan = &c;
        }
    }
    const receive_design* design = nullptr;
    for (const receive_design& d : kDesigns) {
        if (d.path == TransmitReceivePath::EventLoop) {
            design = &d;
        }
    }
    double rate[2] = {0, 0}, cpu[2] = {0, 0};
    int runs[2] = {0, 0};
    // Each round runs the case without the poll and then with it, so a change in the machine's
    // load falls on both alike.
    for (int round = 0; round < kPollComparisonRounds; ++round) {
        for (int poll = 0; poll < 2; ++poll) {
            case_figures f = RunCaseOverVeth(*plan, *design, files, veth, link, adapter, poll == 1);
            // Runs with a problem or any retransmission are left out of the means and printed in
            // full instead.
            const bool clean = f.problem.empty() && f.retransmissions == 0;
            std::printf("  round %d %-12s %9.0f chunks/s %6.2f CPU s %4llu polls %s\n", round + 1,
                        poll ? "with poll" : "without poll", f.ChunksPerSecond(), f.cpu_seconds,
                        static_cast<unsigned long long>(f.progress_polls),
                        clean ? "" : "(not counted: see note)");
            if (clean) {
                rate[poll] += f.ChunksPerSecond();
                cpu[poll] += f.cpu_seconds;
                ++runs[poll];
            } else {
                PrintRow(f);
            }
            std::fflush(stdout);
        }
    }
    if (runs[0] == 0 || runs[1] == 0) {
        std::printf("  no clean pair of runs to compare\n");
        return;
    }
    const double rate_off = rate[0] / runs[0], rate_on = rate[1] / runs[1];
    const double cpu_off = cpu[0] / runs[0], cpu_on = cpu[1] / runs[1];
    // The cost is positive when the poll slows the run: 160000 chunks/s without and 156000 with
    // gives 2.5. It is printed negated, so a slowdown reads as a minus.
    const double rate_cost = 100.0 * (rate_off - rate_on) / rate_off;
    // For example, 2.00 CPU s without the poll and 2.05 with it gives +2.5%.
    const double cpu_cost = 100.0 * (cpu_on - cpu_off) / cpu_off;
    std::printf(
        "  mean: %.0f chunks/s and %.2f CPU s without, %.0f and %.2f with: %+.1f%% chunks/s, "
        "%+.1f%% CPU (target: both within %.0f%%) %s\n",
        rate_off, cpu_off, rate_on, cpu_on, -rate_cost, cpu_cost, kTargetPollCostPercent,
        Verdict(rate_cost < kTargetPollCostPercent && cpu_cost < kTargetPollCostPercent));
    std::fflush(stdout);
}

// One configuration case on the in-process segment through the event loop, small
// enough to run under a profiler (callgrind slows a run fifty times).
void ProfileInProcess(const bench_files& files, uint32_t devices) {
    // This is a copy of the first case, config to 64 devices, with the device count replaced.
    // kDesigns[1] is the event loop.
    transfer_case plan = kCases[0];
    plan.devices = devices;
    const receive_design& design = kDesigns[1];
    sim_device_options options;
    options.count = devices;
    options.lossless_discovery = true;
    ResetPeakRss();
    CSimulatedNetwork network(options);
    std::string error;
    case_figures figures;
    if (network.Start(&error)) {
        figures = RunCase(plan, design, network.Provider(), kSimAdapterName, kSimAdapterMac,
                          files.For(plan), -1);
    } else {
        figures.plan = &plan;
        figures.design = &design;
        figures.problem = "the simulated segment did not start: " + error;
    }
    figures.peak_rss_mib = PeakRssSinceResetMiB();
    PrintHeader();
    PrintRow(figures);
}

}  // namespace

int main(int argc, char** argv) {
    // "--veth-only" or "--in-process-only" runs one half of the benchmark;
    // "--progress-poll" only the comparison of the progress poll's cost.
    const std::string only = argc > 1 ? argv[1] : "";
    const bool poll_only = only == "--progress-poll";
    // "--profile DEVICES": one configuration case, in process, for a profiler.
    const bool profile = only == "--profile";
    // strtoul gives 0 for text that is not a number, and the check below rejects that.
    const uint32_t profile_devices =
        profile && argc == 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0;
    // Anything else (--help too) gets the usage, not a half-hour run.
    if ((argc > 2 && !profile) || (profile && (profile_devices == 0 || argc != 3)) ||
        (!only.empty() && only != "--veth-only" && only != "--in-process-only" && !poll_only &&
         !profile)) {
        std::printf(
            "usage: %s [--in-process-only | --veth-only | --progress-poll | --profile DEVICES]\n",
            argv[0]);
        // "--help" exits with 0. Any other wrong use exits with 2.
        return only == "--help" ? 0 : 2;
    }
    bench_files files;
    files.folder = MakeFolder();
    if (files.folder.empty()) {
        std::printf("cannot make a temporary folder\n");
        return 1;
    }
    files.config = files.folder + "config.bin";
    files.logo = files.folder + "logo.bin";
    files.small = files.folder + "small.bin";
    files.many = files.folder + "many.bin";
    if (!WriteRandomFile(files.config, kConfigBytes, kFileSeed) ||
        !WriteRandomFile(files.logo, kLogoBytes, kFileSeed + 1) ||
        !WriteRandomFile(files.small, kSilentFileBytes, kFileSeed + 2) ||
        !WriteRandomFile(files.many, kManyDevicesBytes, kFileSeed + 3)) {
        std::printf("cannot write the files to send in %s\n", files.folder.c_str());
        std::filesystem::remove_all(files.folder);
        return 1;
    }

    std::printf(
        "Transfers: configuration file %s to 64..1024 devices, logo %s to 256, 256 silent "
        "devices (%s) waiting out the retransmission budget, and %s to %u devices\n",
        SizeText(kConfigBytes).c_str(), SizeText(kLogoBytes).c_str(),
        SizeText(kSilentFileBytes).c_str(), SizeText(kManyDevicesBytes).c_str(), kManyDevices);
    std::printf(
        "targets (over veth): %u and %u x 256 KiB at >= %.0f chunks/s with no "
        "retransmission; CPU per chunk <= %.0f us and flat (x%.2f) from %u to %u devices; "
        "%u devices with <= %zu engine threads and < %.0f MiB resident; %u silent devices "
        "<= %.1f CPU-s; %u x %s all succeed\n",
        kTargetDevices, kLargestBatch, kTargetChunksPerSecond, kTargetCpuMicrosecondsPerChunk,
        kFlatCpuTolerance, kFlatFromDevices, kLargestBatch, kLargestBatch, kTargetEngineThreads,
        kTargetMemoryMiB, kTargetDevices, kTargetSilentCpuSeconds, kManyDevices,
        SizeText(kManyDevicesBytes).c_str());
    std::printf(
        "wall s and CPU s: from starting the jobs until every job finished; CPU s "
        "is this process (user + system)\n");
    std::printf(
        "RSS MiB: peak of the case (high-water mark reset before it); buf MiB: the shared "
        "capture's configured buffer (%d KiB); threads: most engine threads at once\n",
        kListenerBufferBytes / static_cast<int>(kKiB));
    std::printf(
        "engine: thread = a thread per device on the adapter's shared receive path (the "
        "previous design), loop = the adapter's event loop; us/chk: CPU s per acknowledged "
        "chunk\n");
    // A profile run does only the in-process case and returns before any veth work.
    if (profile) {
        ProfileInProcess(files, profile_devices);
        std::filesystem::remove_all(files.folder);
        return 0;
    }
    // With no flag both halves run. "--veth-only" and "--progress-poll" skip this part.
    if (only != "--veth-only" && !poll_only) {
        std::printf("\nin-process segment (CPU s and RSS include the simulated devices)\n");
        PrintHeader();
        std::vector<case_figures> in_process = RunInProcess(files);
        PrintTargets(in_process,
                     " on the in-process segment (the speed targets are for veth; shown "
                     "for comparison)");
    }
    if (only == "--in-process-only") {
        std::filesystem::remove_all(files.folder);
        return 0;
    }

    std::printf(
        "\nveth + plindar-devsim (CPU s is the sender alone; devsim s is the simulator's; "
        "libpcap maps every capture ring into this process, so RSS MiB already holds the "
        "rings and mem MiB counts them twice)\n");
    // Making the veth pair needs root, so this half is reported as skipped rather than left to
    // fail.
    if (geteuid() != 0) {
        std::printf("skipped (needs root)\n");
    } else {
        BenchVeth veth;
        if (!veth.Ready()) {
            std::printf("skipped (the veth pair could not be made)\n");
        } else {
            PrintHeader();
            // "--progress-poll" runs only the comparison. A full run ends with the comparison
            // after its veth rows.
            if (!poll_only) {
                std::vector<case_figures> over_veth = RunOverVeth(files, veth);
                PrintTargets(over_veth, " over veth");
            }
            std::printf(
                "\nprogress poll over veth (event loop): %u x %s, every device's "
                "progress read every %lld ms while the workers run\n",
                kTargetDevices, SizeText(kConfigBytes).c_str(),
                static_cast<long long>(kProgressPollPeriod.count()));
            ComparePollOverVeth(files, veth);
        }
    }
    std::filesystem::remove_all(files.folder);
    return 0;
}
