// The wireless settings a configuration file gives a device: the SSIDs and keys
// it should report once it has applied the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plindar {

struct wireless_values_stu {
    std::optional<std::string> ssid2;
    std::optional<std::string> ssid5;
    std::optional<std::string> wpakey2;
    std::optional<std::string> wpakey5;
};

// Reads the values from `content` (the file at `path`, named in the message) in
// the entries the customization's rewrite writes them to: with both radios named
// (WLAN1_ and WLAN_ texts) the first SSID and WLAN_WPA_PSK are 5 GHz and WLAN1_SSID
// and WLAN1_WPA_PSK 2.4 GHz, each falling back to the first ssid or wpaPSK of its
// radio's table; with one radio, the first ssid entry and WLAN_WPA_PSK (or the
// table's wpaPSK) are 2.4 GHz. A value the file does not hold stays unset. False,
// with a translated message, when the content is not well-formed XML.
bool ReadWirelessValues(std::string_view content, const std::string& path,
                        wireless_values_stu* values, std::string* message);

}  // namespace plindar
