// Discovery: the request, the listener thread and the manage thread.
#include "protocol/discovery_listener.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "protocol/adapter_binding.h"
#include "protocol/capture_filter.h"
#include "protocol/mac_text.h"
#include "protocol/receive_loop.h"
#include "protocol/report_recorder.h"
#include "records/diagnostic_log.h"
#include "records/fixed_text.h"
#include "records/sql_management.h"
#include "records/thread_name.h"

namespace plindar {

namespace {

// The listener sleeps on its handle; Interrupt() wakes it at once when told to
// stop, so this only bounds how long one wait may last.
constexpr std::chrono::milliseconds kListenerWait{1000};
// Pause after a failed receive (adapter gone, socket error) so that a broken
// handle cannot make the listener spin a core.
constexpr std::chrono::milliseconds kListenerErrorBackoff{200};
// Distinct impossible source MACs logged per scan; a hostile segment could send
// answers from millions of them.
constexpr size_t kMaxRefusedMacsLogged = 16;
// How many frames the listener receives between two reads of the drop count.
constexpr size_t kFramesPerDropCount = 1024;
// A discovery answer holds every field up to the end of the device information;
// a shorter frame would list a device whose missing texts read as zeros.
constexpr size_t kDiscoverAnswerMinimum = offsetof(transmit_frame_stu, ssid2) + kDeviceInfoSize;
static_assert(kDiscoverAnswerMinimum == 222);

std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];  // roomier than the field: the compiler cannot bound the year
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

static_assert(offsetof(ap_discover_stu, wpakey5) + sizeof(ap_discover_stu::wpakey5) -
                      offsetof(ap_discover_stu, ssid2) ==
                  kDeviceInfoSize,
              "the record's device information must mirror the frame's 200 bytes");

CDiscoveryListener::CDiscoveryListener(CAdapterBinding* adapter, CReportRecorder* reports,
                                       CSqlManagement* store)
    : adapter_(adapter), reports_(reports), store_(store) {}

CDiscoveryListener::~CDiscoveryListener() {
    StopThreads();
}

bool CDiscoveryListener::Init() {
    StopThreads();

    std::shared_ptr<CLinkProvider> link = adapter_->GetLinkProvider();
    std::string device = adapter_->GetAdapterDeviceName();
    mac_address adapter = adapter_->GetAdapterMac();

    auto generation = std::make_unique<listener_generation>();
    // The listener's handle is opened and filtered before Init returns, so that
    // answers to a discovery request sent right afterwards cannot be missed.
    link_open_options options;
    options.buffer_bytes = kListenerBufferBytes;
    LinkOpenError open_error = LinkOpenError::None;
    std::string open_text;
    generation->handle = link ? link->Open(device, options, &open_error, &open_text) : nullptr;
    if (!generation->handle) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "open adapter '%s' fail: %s", device.c_str(),
                         open_text.c_str());
    } else {
        std::string filter = ListenerFilter(adapter);
        if (!generation->handle->SetFilter(filter)) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "set listener filter '%s' fail: %s", filter.c_str(),
                             generation->handle->LastError().c_str());
        }
        generation->listening = true;
    }

    listener_generation* shared = generation.get();
    try {
        if (shared->listening) {
            shared->listener = std::thread(&CDiscoveryListener::RecvDiscoverProc, this, shared);
        }
    } catch (const std::system_error&) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "create thread_recv_discover fail");
        return false;
    }
    try {
        shared->manager = std::thread(&CDiscoveryListener::ManageDiscoverProc, this, shared);
    } catch (const std::system_error&) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "create thread_manage_discover fail");
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->stop = true;
        }
        if (shared->listener.joinable()) {
            shared->handle->Interrupt();
            shared->listener.join();
        }
        return false;
    }

    std::lock_guard<std::mutex> lock(threads_lock_);
    generation_ = std::move(generation);
    return shared->listening;
}

void CDiscoveryListener::StopThreads() {
    std::unique_ptr<listener_generation> generation;
    {
        std::lock_guard<std::mutex> lock(threads_lock_);
        generation = std::move(generation_);
    }
    if (!generation) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(generation->mutex);
        generation->stop = true;
    }
    generation->manage_event.notify_all();
    if (generation->handle) {
        generation->handle->Interrupt();
    }
    if (generation->listener.joinable()) {
        generation->listener.join();
    }
    if (generation->manager.joinable()) {
        generation->manager.join();
    }
}

bool CDiscoveryListener::IsListening() {
    std::lock_guard<std::mutex> lock(threads_lock_);
    return generation_ && generation_->listening;
}

bool CDiscoveryListener::SendDiscover() {
    std::shared_ptr<CLinkProvider> link = adapter_->GetLinkProvider();
    if (!link) {
        return false;
    }
    std::string device = adapter_->GetAdapterDeviceName();
    LinkOpenError error = LinkOpenError::None;
    std::string error_text;
    std::unique_ptr<CLinkHandle> handle =
        link->Open(device, link_open_options{}, &error, &error_text);
    if (!handle) {
        return false;
    }
    transmit_frame_stu request = BuildDiscoverRequest(adapter_->GetAdapterMac());
    return handle->Send(reinterpret_cast<const uint8_t*>(&request), kFrameSize);
}

void CDiscoveryListener::ClearDevices() {
    std::lock_guard<std::mutex> lock(device_table_lock_);
    device_table_.clear();
    device_macs_.clear();
    refused_macs_.clear();
    shared_macs_.clear();
    short_answers_.store(0);
    store_failure_.clear();
}

std::string CDiscoveryListener::GetStoreFailure() {
    std::lock_guard<std::mutex> lock(device_table_lock_);
    return store_failure_;
}

std::vector<std::string> CDiscoveryListener::GetSharedMacs() {
    std::lock_guard<std::mutex> lock(device_table_lock_);
    return shared_macs_;
}

std::vector<ap_discover_stu> CDiscoveryListener::GetDevices() {
    std::lock_guard<std::mutex> lock(device_table_lock_);
    return device_table_;
}

size_t CDiscoveryListener::GetDeviceCount() {
    std::lock_guard<std::mutex> lock(device_table_lock_);
    return device_table_.size();
}

uint64_t CDiscoveryListener::GetListenerDroppedFrames() {
    std::lock_guard<std::mutex> lock(threads_lock_);
    return generation_ ? generation_->dropped_frames.load() : 0;
}

void CDiscoveryListener::RecvDiscoverProc(listener_generation* generation) {
    NameThisThread(kListenerThreadName);
    CLinkHandle* handle = generation->handle.get();
    size_t frames_since_count = 0;
    // Read by the receiving thread, since a capture handle is not shared; a quiet
    // moment or every so many frames keeps the count current.
    auto count_drops = [&] {
        generation->dropped_frames.store(handle->DroppedFrames());
        frames_since_count = 0;
    };
    receive_loop_options options;
    options.wait = kListenerWait;
    options.error_pause = kListenerErrorBackoff;
    receive_loop_calls calls;
    calls.quiet = count_drops;
    calls.rest = [generation](std::chrono::microseconds pause) {
        std::unique_lock<std::mutex> lock(generation->mutex);
        return generation->manage_event.wait_for(lock, pause,
                                                 [generation] { return generation->stop; });
    };
    calls.frame = [&](const uint8_t* received, size_t length) {
        if (++frames_since_count >= kFramesPerDropCount) {
            count_drops();
        }
        HandleListenedFrame(generation, received, length);
    };
    RunReceiveLoop(handle, options, calls);
}

void CDiscoveryListener::HandleListenedFrame(listener_generation* generation,
                                             const uint8_t* received, size_t length) {
    // Hostile input: at most 1286 bytes are looked at, shorter frames read as zero.
    transmit_frame_stu frame = ParseFrame(received, length);
    if (ReadU16(frame.ether_type) != kEtherType) {
        return;
    }
    uint16_t type = ReadU16(frame.type);
    uint16_t code = ReadU16(frame.code);
    if (type != FRAME_TYPE_DISCOVER || code != CODE_ACK) {
        reports_->HandleFrame(frame);
        return;
    }
    if (length < kDiscoverAnswerMinimum) {
        const uint64_t count = short_answers_.fetch_add(1) + 1;
        if (IsLoggedCount(count)) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO,
                             "discovery answer of %zu bytes from %s ignored: it ends "
                             "before the device information does (%llu such so far)",
                             length, FormatMacText(frame.source).c_str(),
                             static_cast<unsigned long long>(count));
        }
        return;
    }
    frame_bytes answer;
    std::memcpy(answer.data(), &frame, kFrameSize);
    {
        std::lock_guard<std::mutex> lock(generation->mutex);
        generation->answers.push_back(answer);
    }
    generation->manage_event.notify_one();
}

void CDiscoveryListener::ManageDiscoverProc(listener_generation* generation) {
    NameThisThread(kDiscoveryManagerThreadName);
    for (;;) {
        std::deque<frame_bytes> pending;
        {
            std::unique_lock<std::mutex> lock(generation->mutex);
            generation->manage_event.wait(
                lock, [generation] { return generation->stop || !generation->answers.empty(); });
            if (generation->stop) {
                return;
            }
            // Take the whole queue at once: any number of answers queued since the
            // last wake-up are merged in one pass, in arrival order.
            pending.swap(generation->answers);
        }
        for (const frame_bytes& answer : pending) {
            AddDevice(answer);
        }
    }
}

void CDiscoveryListener::AddDevice(const frame_bytes& answer) {
    transmit_frame_stu frame;
    std::memcpy(&frame, answer.data(), kFrameSize);
    std::string mac_text = FormatMacText(frame.source);
    std::string date = LocalTimeText();
    mac_address source;
    std::memcpy(source.data(), frame.source, kMacLength);
    const mac_address adapter = adapter_->GetAdapterMac();

    std::lock_guard<std::mutex> lock(device_table_lock_);
    if (!IsPossibleDeviceMac(source, adapter)) {
        // No device answers from there; listed, it would have content sent to the
        // broadcast address or to ourselves. A flood of such answers is logged
        // only up to a limit per scan.
        if (refused_macs_.size() < kMaxRefusedMacsLogged && refused_macs_.insert(mac_text).second) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO, "discovery answer from impossible MAC %s ignored%s",
                             mac_text.c_str(),
                             refused_macs_.size() == kMaxRefusedMacsLogged
                                 ? "; further ones in this scan are not logged"
                                 : "");
        }
        return;
    }
    const char* info = reinterpret_cast<const char*>(&frame) + offsetof(transmit_frame_stu, ssid2);
    auto [listed, added] = device_macs_.emplace(mac_text, device_table_.size());
    if (!added) {
        // Seen in this scan already: the first answer's time and texts stay. Other
        // texts mean a second device with the same MAC, which the operator must
        // hear of: content sent to that MAC reaches whichever answers first.
        const char* first = reinterpret_cast<const char*>(&device_table_[listed->second]) +
                            offsetof(ap_discover_stu, ssid2);
        if (std::memcmp(first, info, kDeviceInfoSize) != 0 &&
            std::find(shared_macs_.begin(), shared_macs_.end(), mac_text) == shared_macs_.end()) {
            shared_macs_.push_back(mac_text);
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR,
                             "two discovery answers from %s with different device information: "
                             "two devices may share the MAC",
                             mac_text.c_str());
        }
        return;
    }
    ap_discover_stu record;
    std::memset(&record, 0, sizeof(record));
    WriteFixedText(record.mac, mac_text);
    WriteFixedText(record.date, date);
    // The four texts are the answer's 200 bytes of device information, unchanged.
    std::memcpy(reinterpret_cast<char*>(&record) + offsetof(ap_discover_stu, ssid2), info,
                kDeviceInfoSize);
    device_table_.push_back(record);
    if (store_ != nullptr && !store_->InsertDevice(record) && store_failure_.empty()) {
        // The scan counts the store's rows: a device missing there is missing from
        // the list, so the operator must hear why.
        store_failure_ = "cannot write " + store_->GetDatabasePath() + ": " + store_->LastCause();
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "device %s not stored: %s", mac_text.c_str(),
                         store_failure_.c_str());
    }
}

}  // namespace plindar
