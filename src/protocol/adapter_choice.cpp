// Choosing and proving the adapter in use.
#include "protocol/adapter_choice.h"

#include <algorithm>
#include <vector>

#include "protocol/ac_transmit_manage.h"
#include "records/fixed_text.h"

namespace plindar {

namespace {

// Why `name` is not among the adapters that are up.
AdapterChoiceResult WhyNotOffered(AcTransmitManage& manager, const std::string& name) {
    std::shared_ptr<CLinkProvider> link = manager.GetLinkProvider();
    if (!link) {
        return AdapterChoiceResult::NoSuchInterface;
    }
    // A name that the full listing contains but the caller's up-only list lacked is taken to be an
    // Ethernet adapter that is down.
    for (const local_adapter_node& node : link->ListAdapters()) {
        if (ReadFixedText(node.info.adapter_name) == name) {
            return AdapterChoiceResult::AdapterDown;
        }
    }
    switch (link->ClassifyInterface(name)) {
        case InterfaceKind::Loopback:
            return AdapterChoiceResult::Loopback;
        case InterfaceKind::NotEthernet:
            return AdapterChoiceResult::NotEthernet;
        case InterfaceKind::Ethernet:  // appeared after the listing was read
        case InterfaceKind::Missing:
            break;
    }
    // Missing and Ethernet both end here as NoSuchInterface.
    return AdapterChoiceResult::NoSuchInterface;
}

}  // namespace

bool UseAdapter(AcTransmitManage& manager, const adapter_info_stu& adapter) {
    mac_address mac;
    // Only the first kMacLength bytes of the hardware address are copied. The MAC is set before
    // the device is selected, so it stays set even when selection returns false.
    std::copy_n(adapter.hardware_address, kMacLength, mac.begin());
    manager.SetAdapterMac(mac);
    return manager.SelectPcapDevice(adapter);
}

adapter_choice_stu ChooseAdapter(AcTransmitManage& manager, const std::string& name) {
    adapter_choice_stu choice;
    std::vector<adapter_info_stu> adapters;
    manager.GetAdapterList(&adapters);
    auto chosen = std::find_if(adapters.begin(), adapters.end(), [&](const adapter_info_stu& a) {
        return ReadFixedText(a.adapter_name) == name;
    });
    if (chosen == adapters.end()) {
        choice.result = WhyNotOffered(manager, name);
        return choice;
    }
    // The adapter and its text are filled in before the later checks. A NoCaptureDevice,
    // PermissionDenied or OpenFailed result therefore still carries them for the caller's message.
    choice.adapter = *chosen;
    choice.adapter_text = FormatAdapterText(*chosen);
    if (!UseAdapter(manager, *chosen)) {
        choice.result = AdapterChoiceResult::NoCaptureDevice;
        return choice;
    }
    choice.device_name = manager.GetAdapterDeviceName();
    LinkOpenError error = LinkOpenError::None;
    // The opened handle is only compared with null and is not kept. Only PermissionDenied is told
    // apart; every other open failure becomes OpenFailed.
    if (manager.GetLinkProvider()->Open(choice.device_name, link_open_options{}, &error,
                                        &choice.error_text) == nullptr) {
        choice.result = error == LinkOpenError::PermissionDenied
                            ? AdapterChoiceResult::PermissionDenied
                            : AdapterChoiceResult::OpenFailed;
        return choice;
    }
    choice.result = AdapterChoiceResult::Ok;
    return choice;
}

}  // namespace plindar
