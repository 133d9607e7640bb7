// CAdapterBinding, the adapter in use: its MAC, its capture device and the link
// provider that reaches it, with the adapter list and the choice of device.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/adapter_info.h"
#include "protocol/link.h"
#include "protocol/mac_text.h"

namespace plindar {

class CAdapterBinding {
public:
    explicit CAdapterBinding(std::shared_ptr<CLinkProvider> link);
    CAdapterBinding(const CAdapterBinding&) = delete;
    CAdapterBinding& operator=(const CAdapterBinding&) = delete;

    void SetLinkProvider(std::shared_ptr<CLinkProvider> link);
    std::shared_ptr<CLinkProvider> GetLinkProvider();

    // Where "pcap_findalldevs error" goes; the diagnostic log when nobody set one.
    void SetMessageSink(std::function<void(const std::string&)> sink);

    // Set by the adapter page, read by the listener and by every transmit worker
    // at each open, so every access is locked.
    void SetAdapterMac(const mac_address& mac);
    mac_address GetAdapterMac();
    void SetAdapterDeviceName(const std::string& name);
    std::string GetAdapterDeviceName();

    // Adapters (state 1 only, in the lister's order) and the capture device of one.
    void GetAdapterList(std::vector<adapter_info_stu>* adapters);
    bool SelectPcapDevice(const adapter_info_stu& adapter);

private:
    void ReportMessage(const std::string& text);

    std::mutex adapter_lock_;  // adapter MAC, device name, link provider, message sink
    mac_address adapter_mac_{};
    std::string adapter_device_name_;
    std::shared_ptr<CLinkProvider> link_;
    std::function<void(const std::string&)> message_sink_;

    std::mutex adapter_list_lock_;  // serialises GetAdapterList
};

// "description (aa:bb:cc:dd:ee:ff)", the MAC in lower case.
std::string FormatAdapterText(const adapter_info_stu& adapter);

// Index of the capture device for an adapter name: an exact name match wins,
// else the first name that contains it; -1 when none does.
int FindCaptureDevice(const std::vector<std::string>& devices, const std::string& adapter_name);

}  // namespace plindar
