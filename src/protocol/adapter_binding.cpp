// The adapter in use, the adapter list, the capture device choice and the
// adapter's display text.
#include "protocol/adapter_binding.h"

#include "records/diagnostic_log.h"
#include "records/fixed_text.h"

namespace plindar {

CAdapterBinding::CAdapterBinding(std::shared_ptr<CLinkProvider> link) : link_(std::move(link)) {}

void CAdapterBinding::SetLinkProvider(std::shared_ptr<CLinkProvider> link) {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    link_ = std::move(link);
}

std::shared_ptr<CLinkProvider> CAdapterBinding::GetLinkProvider() {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    return link_;
}

void CAdapterBinding::SetMessageSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    message_sink_ = std::move(sink);
}

// The sink is copied under adapter_lock_ and called only after the lock is released, so a sink
// that calls back into this binding (SetMessageSink, say) cannot deadlock on the non-recursive
// mutex. With no sink set, the text goes to the diagnostic log as an error.
void CAdapterBinding::ReportMessage(const std::string& text) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(adapter_lock_);
        sink = message_sink_;
    }
    if (sink) {
        sink(text);
    } else {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "%s", text.c_str());
    }
}

void CAdapterBinding::SetAdapterMac(const mac_address& mac) {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    adapter_mac_ = mac;
}

mac_address CAdapterBinding::GetAdapterMac() {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    return adapter_mac_;
}

void CAdapterBinding::SetAdapterDeviceName(const std::string& name) {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    adapter_device_name_ = name;
}

std::string CAdapterBinding::GetAdapterDeviceName() {
    std::lock_guard<std::mutex> lock(adapter_lock_);
    return adapter_device_name_;
}

// adapter_list_lock_ and adapter_lock_ are separate mutexes, so the GetLinkProvider call below can
// lock without deadlocking. The output is cleared first, so a missing provider leaves it empty
// rather than stale.
void CAdapterBinding::GetAdapterList(std::vector<adapter_info_stu>* adapters) {
    std::lock_guard<std::mutex> lock(adapter_list_lock_);
    adapters->clear();
    std::shared_ptr<CLinkProvider> link = GetLinkProvider();
    if (!link) {
        return;
    }
    for (const local_adapter_node& node : link->ListAdapters()) {
        // Only adapters in state kAdapterStateUp are kept, in the order ListAdapters returned
        // them.
        if (node.state == kAdapterStateUp) {
            adapters->push_back(node.info);
        }
    }
}

bool CAdapterBinding::SelectPcapDevice(const adapter_info_stu& adapter) {
    std::shared_ptr<CLinkProvider> link = GetLinkProvider();
    std::vector<std::string> devices;
    std::string error;
    // A missing provider and a failed device listing report the same message. An adapter with no
    // matching device returns false without a message.
    if (!link || !link->ListCaptureDevices(&devices, &error)) {
        ReportMessage("pcap_findalldevs error");
        return false;
    }
    int found = FindCaptureDevice(devices, ReadFixedText(adapter.adapter_name));
    if (found < 0) {
        return false;
    }
    SetAdapterDeviceName(devices[static_cast<size_t>(found)]);
    return true;
}

int FindCaptureDevice(const std::vector<std::string>& devices, const std::string& adapter_name) {
    // An empty name is refused first because the substring pass would find it in every device name
    // and return index 0.
    if (adapter_name.empty()) {
        return -1;
    }
    // Capture device names on this platform are the interface names themselves, so
    // "eth1" is also contained in "eth10": the exact name must win over the first
    // name that merely contains it.
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] == adapter_name) {
            return static_cast<int>(i);
        }
    }
    // Example: with devices {"eth10", "eth1"}, the name "eth1" returns 1 from the exact pass. The
    // name "eth" has no exact match and returns 0 here.
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].find(adapter_name) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string FormatAdapterText(const adapter_info_stu& adapter) {
    return ReadFixedText(adapter.description) + " (" +
           FormatMacTextLower(adapter.hardware_address) + ")";
}

}  // namespace plindar
