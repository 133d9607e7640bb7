// The texts the line rules of configuration files look for: entry names and the
// markers of the sections they sit in. Shared by the rules and by the check that
// a file is laid out so that the rules read it as an XML parser does.
#pragma once

#include <string_view>

namespace plindar {

// An entry is `<Value Name="name" Value="value"/>`, found by plain substring search.
inline constexpr std::string_view kEntryOpen = "<Value Name=\"";
// Extraction wants the whole opening up to the value's quote; the rewrite matches
// one character short of it, so `Value = "..."` spellings are rewritten too.
inline constexpr std::string_view kTemplateTail = "\" Value=\"";
inline constexpr std::string_view kRewriteTail = "\" Value";
inline constexpr std::string_view kValueClose = "\"/>";
// The element and attribute names of an entry, as the XML parser reports them.
inline constexpr std::string_view kEntryElement = "Value";
inline constexpr std::string_view kEntryNameAttribute = "Name";
inline constexpr std::string_view kEntryValueAttribute = "Value";

// Section markers: only their presence on a line counts.
inline constexpr std::string_view kWanTableMarker = "ATM_VC_TBL";
inline constexpr std::string_view kWlanTableMarker = "WLAN_MBSSIB_TBL";
inline constexpr std::string_view kWlan1TableMarker = "WLAN1_MBSSIB_TBL";
// Names of the second and first wireless interface: a file mentioning both
// configures two interfaces.
inline constexpr std::string_view kWlan1Prefix = "WLAN1_";
inline constexpr std::string_view kWlanPrefix = "WLAN_";

// Every text whose presence on a line changes what the rules do with later lines.
inline constexpr std::string_view kLineRuleMarkers[] = {
    kWanTableMarker, kWlanTableMarker, kWlan1TableMarker, kWlan1Prefix, kWlanPrefix,
};

// Entry names.
inline constexpr std::string_view kPloamPasswordEntry = "GPON_PLOAM_PASSWD";
inline constexpr std::string_view kLoidPasswordOldEntry = "LOID_PASSWD_OLD";
inline constexpr std::string_view kLoidOldEntry = "LOID_OLD";
inline constexpr std::string_view kLoidPasswordEntry = "LOID_PASSWD";
inline constexpr std::string_view kLoidEntry = "LOID";
inline constexpr std::string_view kLoginPasswordEntry = "SUSER_PASSWORD";
inline constexpr std::string_view kWanNameEntry = "WanName";
inline constexpr std::string_view kVidEntry = "vid";
inline constexpr std::string_view kPppUserEntry = "pppUser";
inline constexpr std::string_view kPppPasswordEntry = "pppPasswd";
inline constexpr std::string_view kChannelModeEntry = "ChannelMode";
inline constexpr std::string_view kSsidEntry = "SSID";
inline constexpr std::string_view kWscPskEntry = "WSC_PSK";
inline constexpr std::string_view kWlanWpaPskEntry = "WLAN_WPA_PSK";
inline constexpr std::string_view kWlan1SsidEntry = "WLAN1_SSID";
inline constexpr std::string_view kWlan1WscPskEntry = "WLAN1_WSC_PSK";
inline constexpr std::string_view kWlan1WpaPskEntry = "WLAN1_WPA_PSK";
// Inside a wireless table.
inline constexpr std::string_view kTableSsidEntry = "ssid";
inline constexpr std::string_view kTableWscPskEntry = "wscPsk";
inline constexpr std::string_view kTableWpaPskEntry = "wpaPSK";

// Every entry some rule reads or rewrites.
inline constexpr std::string_view kLineRuleEntries[] = {
    kPloamPasswordEntry, kLoidPasswordOldEntry, kLoidOldEntry,     kLoidPasswordEntry,
    kLoidEntry,          kLoginPasswordEntry,   kWanNameEntry,     kVidEntry,
    kPppUserEntry,       kPppPasswordEntry,     kChannelModeEntry, kSsidEntry,
    kWscPskEntry,        kWlanWpaPskEntry,      kWlan1SsidEntry,   kWlan1WscPskEntry,
    kWlan1WpaPskEntry,   kTableSsidEntry,       kTableWscPskEntry, kTableWpaPskEntry,
};

}  // namespace plindar
