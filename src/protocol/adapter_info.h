// adapter_info_stu and the other network adapter records: what the adapter lister
// reports and what the system keeps.
#pragma once

#include <cstdint>

namespace plindar {

constexpr uint8_t kAdapterStateUp = 1;

// One listed adapter. Only the first 6 bytes of the hardware address (the MAC),
// the description and the adapter name are used; the name is contained in the
// capture device name under which the adapter is opened.
struct adapter_info_stu {
    uint8_t hardware_address[8];
    char description[132];
    char adapter_name[260];
};

// An adapter as the lister reports it; only state 1 is offered to the operator.
struct local_adapter_node {
    uint8_t state;
    adapter_info_stu info;
};

// What kind of network interface a name stands for, for telling the operator why
// a name that is not among the adapters on offer cannot be used.
enum class InterfaceKind {
    Missing,      // the system has no interface of that name
    Loopback,     // the loopback interface, which reaches no device
    NotEthernet,  // a tunnel, CAN bus or other interface without an Ethernet MAC
    Ethernet,     // an Ethernet adapter, listed whether it is up or not
};

}  // namespace plindar
