// CDiscoveryListener: the discovery request, and the listener and manage
// threads that turn discovery answers into the device table and store rows.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "protocol/frame_format.h"
#include "protocol/link.h"
#include "records/discover_record.h"

namespace plindar {

class CAdapterBinding;
class CReportRecorder;
class CSqlManagement;

using frame_bytes = std::array<uint8_t, kFrameSize>;

class CDiscoveryListener {
public:
    // Listens on the adapter `adapter` is bound to; every device found goes to
    // `store` (may be null), every other frame to `reports`, except the
    // acknowledgements of transfer chunks, which the capture leaves out
    // (ListenerFilter). Both must outlive the listener.
    CDiscoveryListener(CAdapterBinding* adapter, CReportRecorder* reports, CSqlManagement* store);
    ~CDiscoveryListener();
    CDiscoveryListener(const CDiscoveryListener&) = delete;
    CDiscoveryListener& operator=(const CDiscoveryListener&) = delete;

    // (Re)starts the listener and manage threads on the adapter in use. Threads of
    // an earlier Init are told to stop and joined first. True when both started.
    bool Init();
    // Stops and joins both threads (also done by Init and the destructor).
    void StopThreads();

    // Broadcasts one discovery request on the adapter in use; false when the
    // adapter could not be opened or the frame not sent.
    bool SendDiscover();
    void ClearDevices();

    // A copy of the device table, in discovery order.
    std::vector<ap_discover_stu> GetDevices();
    size_t GetDeviceCount();

    // MACs that answered this scan twice with different device information: two
    // devices share the MAC (or one is forged), and only the first answer is listed.
    std::vector<std::string> GetSharedMacs();
    // Discovery answers too short to hold the device information, since the last
    // ClearDevices; they are never listed.
    uint64_t GetShortAnswerCount() { return short_answers_.load(); }
    // The first failure to write a device found into the store since the last
    // ClearDevices ("cannot write PATH: CAUSE"); empty when there was none.
    std::string GetStoreFailure();

    // Whether the listener of the last Init has its capture handle open.
    bool IsListening();
    // Frames the listener's capture has thrown away since the last Init: discovery
    // answers among them are lost to the scan.
    uint64_t GetListenerDroppedFrames();

private:
    // The threads of one Init, with what they share. A new Init makes a new
    // generation, so a thread being stopped never touches the next one's state.
    struct listener_generation {
        std::mutex mutex;  // the frame-queue lock
        std::condition_variable manage_event;
        std::deque<frame_bytes> answers;
        bool stop = false;
        std::unique_ptr<CLinkHandle> handle;
        // The handle's drop count, as the listener last read it.
        std::atomic<uint64_t> dropped_frames{0};
        bool listening = false;
        std::thread listener;
        std::thread manager;
    };

    void RecvDiscoverProc(listener_generation* generation);
    void HandleListenedFrame(listener_generation* generation, const uint8_t* received,
                             size_t length);
    void ManageDiscoverProc(listener_generation* generation);
    void AddDevice(const frame_bytes& answer);

    CAdapterBinding* const adapter_;
    CReportRecorder* const reports_;
    CSqlManagement* const store_;

    std::mutex device_table_lock_;
    std::vector<ap_discover_stu> device_table_;
    // Each listed MAC and its place in device_table_.
    std::unordered_map<std::string, size_t> device_macs_;
    // Listed MACs that answered again with other device information, in the order seen.
    std::vector<std::string> shared_macs_;
    std::atomic<uint64_t> short_answers_{0};
    std::string store_failure_;  // guarded by device_table_lock_
    // Impossible source MACs answered in this scan, each logged once, up to a limit.
    std::unordered_set<std::string> refused_macs_;

    std::mutex threads_lock_;  // Init, StopThreads and IsListening
    std::unique_ptr<listener_generation> generation_;
};

}  // namespace plindar
