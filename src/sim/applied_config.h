// How a device reads the wireless settings out of a configuration file it received:
// the SSIDs and keys it reports from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plindar {

// The values a file sets; a value the file does not set stays unset, and the
// device keeps what it had.
struct applied_wireless_stu {
    std::optional<std::string> ssid2;
    std::optional<std::string> ssid5;
    std::optional<std::string> wpakey2;
    std::optional<std::string> wpakey5;
};

// Sets up the XML library's process-wide tables once; called before any thread
// reads a file, so that no two threads ever set them up together.
void PrepareAppliedConfigReader();

// Reads the file as a device's firmware does: a document that is not well-formed
// XML, or is larger than a device accepts, sets nothing (false).
bool ReadAppliedWireless(const uint8_t* content, size_t length, applied_wireless_stu* values);

}  // namespace plindar
