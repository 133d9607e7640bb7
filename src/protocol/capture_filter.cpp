// Capture filter texts.
#include "protocol/capture_filter.h"

namespace plindar {

namespace {

constexpr const char kProtocolFilter[] = "ether proto 0x6262";

}  // namespace

std::string ProtocolFilter() {
    return kProtocolFilter;
}

std::string AdapterDestinationFilter(const mac_address& adapter) {
    return "ether dst " + FormatMacTextLower(adapter) + "and " + kProtocolFilter;
}

std::string DeviceSourceFilter(const mac_address& device) {
    return "ether src " + FormatMacText(device) + "and " + kProtocolFilter;
}

std::string NoFrameFilter() {
    return "less 1";
}

}  // namespace plindar
