// MAC text formatting and parsing.
#include "protocol/mac_text.h"

#include <algorithm>

#include <cstdio>

namespace plindar {

namespace {

// The buffer fits the 17 characters of six two-digit pairs and five separators, plus the
// terminating zero.
std::string FormatWith(const char* format, const uint8_t* mac) {
    char text[18];
    std::snprintf(text, sizeof(text), format, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FormatMacText(const uint8_t* mac) {
    return FormatWith("%02X:%02X:%02X:%02X:%02X:%02X", mac);
}

std::string FormatMacTextLower(const uint8_t* mac) {
    return FormatWith("%02x:%02x:%02x:%02x:%02x:%02x", mac);
}

bool ParseMacText(std::string_view text, mac_address* mac) {
    if (text.size() != 17) {
        return false;
    }
    // Parsing into a local copy leaves *mac untouched whenever the text is refused.
    mac_address parsed{};
    for (size_t i = 0; i < kMacLength; ++i) {
        // Pair i starts at index i*3: for i = 2 the digits are text[6] and text[7], and the
        // separator is text[8].
        int high = HexValue(text[i * 3]);
        int low = HexValue(text[i * 3 + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The last pair has no separator after it, and ':' and '-' may be mixed within one text.
        if (i + 1 < kMacLength && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') {
            return false;
        }
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    *mac = parsed;
    return true;
}

bool IsPossibleDeviceMac(const mac_address& mac, const mac_address& adapter) {
    constexpr uint8_t kGroupBit = 0x01;  // set in the first byte of every group address
    const bool all_zero = std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; });
    // Broadcast FF:FF:FF:FF:FF:FF has the group bit set in its first byte (0xFF & 0x01 = 1), so it
    // is refused.
    return (mac[0] & kGroupBit) == 0 && !all_zero && mac != adapter;
}

}  // namespace plindar
