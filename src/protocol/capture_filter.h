// The capture filter texts of the protocol, each built in one place.
//
// The address filters are written with no blank between the MAC and "and", as
// the operator's earlier tooling wrote them: libpcap's scanner ends a MAC after
// its sixth byte pair, so both still read apart, and a diagnostic that quotes a
// filter shows the same text on every adapter.
#pragma once

#include <string>

#include "protocol/mac_text.h"

namespace plindar {

// Every protocol frame, whoever sent it to whomever.
std::string ProtocolFilter();
// Protocol frames addressed to the adapter (the MAC in lower case).
std::string AdapterDestinationFilter(const mac_address& adapter);
// What the discovery listener takes: protocol frames addressed to the adapter,
// less the devices' acknowledgements of transfer chunks. Those are the transfers'
// own and mean nothing to discovery or report handling; left in, each would be
// copied into the listener's ring and wake its thread once more per chunk.
std::string ListenerFilter(const mac_address& adapter);
// Protocol frames sent by one device (the MAC in upper case, as it keys devices).
std::string DeviceSourceFilter(const mac_address& device);
// No frame at all (no Ethernet frame is this short): for a handle that only sends.
std::string NoFrameFilter();

}  // namespace plindar
