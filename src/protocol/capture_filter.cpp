// Capture filter texts.
#include "protocol/capture_filter.h"

#include <cstddef>
#include <string>

#include "protocol/frame_format.h"

namespace plindar {

namespace {

constexpr const char kProtocolFilter[] = "ether proto 0x6262";

constexpr size_t kTypeOffset = offsetof(transmit_frame_stu, type);
constexpr size_t kCodeOffset = offsetof(transmit_frame_stu, code);

// "ether[OFFSET:2]": the 16-bit field at OFFSET, in network byte order as the wire has it.
std::string FieldTerm(size_t offset) {
    return "ether[" + std::to_string(offset) + ":2]";
}

}  // namespace

std::string ProtocolFilter() {
    return kProtocolFilter;
}

std::string AdapterDestinationFilter(const mac_address& adapter) {
    return "ether dst " + FormatMacTextLower(adapter) + "and " + kProtocolFilter;
}

std::string ListenerFilter(const mac_address& adapter) {
    // Discovery answers carry the acknowledgement code too, under the discovery type.
    return AdapterDestinationFilter(adapter) + " and not (" + FieldTerm(kCodeOffset) + " = " +
           std::to_string(CODE_ACK) + " and " + FieldTerm(kTypeOffset) +
           " != " + std::to_string(FRAME_TYPE_DISCOVER) + ")";
}

std::string DeviceSourceFilter(const mac_address& device) {
    return "ether src " + FormatMacText(device) + "and " + kProtocolFilter;
}

std::string NoFrameFilter() {
    return "less 1";
}

}  // namespace plindar
