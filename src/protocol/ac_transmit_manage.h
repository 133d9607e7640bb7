// AcTransmitManage, the transmit manager: the one object the front ends talk to
// for the adapter in use, discovery, result reports and the transmit workers,
// each of which it leaves to a class of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/adapter_binding.h"
#include "protocol/adapter_info.h"
#include "protocol/discovery_listener.h"
#include "protocol/frame_format.h"
#include "protocol/link.h"
#include "protocol/report_recorder.h"
#include "protocol/transmit_workers.h"
#include "records/discover_record.h"

namespace plindar {

class CSqlManagement;

class AcTransmitManage {
public:
    // `store` receives every device found; `link` reaches the wire.
    AcTransmitManage(CSqlManagement* store, std::shared_ptr<CLinkProvider> link);
    ~AcTransmitManage();
    AcTransmitManage(const AcTransmitManage&) = delete;
    AcTransmitManage& operator=(const AcTransmitManage&) = delete;

    // The process-wide manager over the process-wide store and libpcap; a front
    // end that simulates the segment swaps the link with SetLinkProvider before
    // the first Init. ReleaseInstance stops its threads at shutdown.
    static AcTransmitManage& GetInstance();
    static void ReleaseInstance();

    void SetLinkProvider(std::shared_ptr<CLinkProvider> link) {
        adapter_.SetLinkProvider(std::move(link));
    }
    std::shared_ptr<CLinkProvider> GetLinkProvider() { return adapter_.GetLinkProvider(); }
    // The clock of the link in use: what the engine's periods on it are timed by.
    std::shared_ptr<const CClock> GetClock() {
        std::shared_ptr<CLinkProvider> link = adapter_.GetLinkProvider();
        return link ? link->Clock() : RealClock();
    }

    // Where "pcap_findalldevs error" goes (a message box in the window, stderr in
    // the command line); the diagnostic log when nobody set one.
    void SetMessageSink(std::function<void(const std::string&)> sink) {
        adapter_.SetMessageSink(std::move(sink));
    }

    // (Re)starts the listener and manage threads on the adapter in use. Threads of
    // an earlier Init are told to stop and joined first. True when both started.
    bool Init() { return discovery_.Init(); }
    // Stops and joins both threads (also done by Init and the destructor).
    void StopThreads() { discovery_.StopThreads(); }

    // Broadcasts one discovery request on the adapter in use; false when the
    // adapter could not be opened or the frame not sent.
    bool SendDiscover() { return discovery_.SendDiscover(); }
    void ClearDevices() { discovery_.ClearDevices(); }

    // Adapters (state 1 only, in the lister's order) and the capture device of one.
    void GetAdapterList(std::vector<adapter_info_stu>* adapters) {
        adapter_.GetAdapterList(adapters);
    }
    bool SelectPcapDevice(const adapter_info_stu& adapter) {
        return adapter_.SelectPcapDevice(adapter);
    }

    // The adapter in use: set by the adapter page, read by the threads and the
    // transmit workers, so every access is locked.
    void SetAdapterMac(const mac_address& mac) { adapter_.SetAdapterMac(mac); }
    mac_address GetAdapterMac() { return adapter_.GetAdapterMac(); }
    void SetAdapterDeviceName(const std::string& name) { adapter_.SetAdapterDeviceName(name); }
    std::string GetAdapterDeviceName() { return adapter_.GetAdapterDeviceName(); }

    // A copy of the device table, in discovery order.
    std::vector<ap_discover_stu> GetDevices() { return discovery_.GetDevices(); }
    size_t GetDeviceCount() { return discovery_.GetDeviceCount(); }
    // MACs that answered the scan twice with different device information.
    std::vector<std::string> GetSharedMacs() { return discovery_.GetSharedMacs(); }
    uint64_t GetShortAnswerCount() { return discovery_.GetShortAnswerCount(); }
    std::string GetScanStoreFailure() { return discovery_.GetStoreFailure(); }
    // Frames report handling has dealt with since construction, and the
    // result reports among them that were recorded.
    uint64_t GetReportFrameCount() { return reports_.GetReportFrameCount(); }
    uint64_t GetRecordedReportCount() { return reports_.GetRecordedReportCount(); }
    uint64_t GetRefusedReportCount() { return reports_.GetRefusedReportCount(); }

    // Where the run logs go; the program folder unless set (tests set it).
    void SetRunLogFolder(const std::string& folder) { reports_.SetRunLogFolder(folder); }
    // How long a scan may last at most; both front ends set it from their options.
    static constexpr std::chrono::seconds kDefaultScanLimit{30};
    void SetScanLimit(std::chrono::seconds limit) { scan_limit_.store(limit.count()); }
    std::chrono::seconds GetScanLimit() { return std::chrono::seconds(scan_limit_.load()); }

    // Whether the listener of the last Init has its capture handle open.
    bool IsListening() { return discovery_.IsListening(); }
    // Frames the listener's capture has thrown away since the last Init: discovery
    // answers among them are lost to the scan.
    uint64_t GetListenerDroppedFrames() { return discovery_.GetListenerDroppedFrames(); }

    // Starts one transmit worker for a device's job (see CTransmitWorkers::Start).
    bool StartTransmitJob(const transmit_job_stu& job) { return transmit_workers_.Start(job); }
    CTransmitWorkers& GetTransmitWorkers() { return transmit_workers_; }

    // A device's result report or any other frame that is not a discovery answer.
    void HandleReport(const transmit_frame_stu& frame, const std::string& mac_text) {
        reports_.HandleReport(frame, mac_text);
    }

private:
    std::atomic<int64_t> scan_limit_{kDefaultScanLimit.count()};
    // Declared in the order they depend on each other: the listener reads the
    // adapter and hands reports on, the workers read the adapter.
    CAdapterBinding adapter_;
    CReportRecorder reports_;
    CDiscoveryListener discovery_;
    // Last member: destroyed first, so no worker outlives what it reads.
    CTransmitWorkers transmit_workers_;
};

}  // namespace plindar
