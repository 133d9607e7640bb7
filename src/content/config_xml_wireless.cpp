// Reading the SSIDs and keys out of a configuration file with the XML parser.
#include "content/config_xml_wireless.h"

#include <vector>

#include "content/config_xml_check.h"
#include "content/config_xml_entries.h"
#include "content/config_xml_parse.h"

namespace plindar {

namespace {

// The first value of each entry that may carry a wireless value, by where it stands.
struct found_entries_stu {
    std::optional<std::string> ssid, wlan_wpa, wlan1_ssid, wlan1_wpa;
    std::optional<std::string> first_ssid;               // "ssid" anywhere
    std::optional<std::string> table_ssid, table_wpa;    // in the WLAN_ table
    std::optional<std::string> table1_ssid, table1_wpa;  // in the WLAN1_ table
};

void Keep(std::optional<std::string>* slot, const std::string& value) {
    if (!slot->has_value()) {
        *slot = value;
    }
}

void Note(const std::string& name, const std::string& value, std::string_view table,
          found_entries_stu* found) {
    if (name == kSsidEntry) {
        Keep(&found->ssid, value);
    } else if (name == kWlanWpaPskEntry) {
        Keep(&found->wlan_wpa, value);
    } else if (name == kWlan1SsidEntry) {
        Keep(&found->wlan1_ssid, value);
    } else if (name == kWlan1WpaPskEntry) {
        Keep(&found->wlan1_wpa, value);
    } else if (name == kTableSsidEntry) {
        Keep(&found->first_ssid, value);
        if (table == kWlanTableMarker) {
            Keep(&found->table_ssid, value);
        } else if (table == kWlan1TableMarker) {
            Keep(&found->table1_ssid, value);
        }
    } else if (name == kTableWpaPskEntry) {
        if (table == kWlanTableMarker) {
            Keep(&found->table_wpa, value);
        } else if (table == kWlan1TableMarker) {
            Keep(&found->table1_wpa, value);
        }
    }
}

const std::optional<std::string>& Either(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second) {
    return first.has_value() ? first : second;
}

}  // namespace

bool ReadWirelessValues(std::string_view content, const std::string& path,
                        wireless_values_stu* values, std::string* message) {
    *values = wireless_values_stu{};
    const config_xml_reading_stu reading = ReadConfigXml(content, path, CONFIG_XML_SENT_AS_IS);
    if (!reading.check.ok) {
        *message = reading.check.message;
        return false;
    }
    found_entries_stu found;
    // The table each open element stands in: an element named after a radio's table
    // holds that radio's entries, down to its end.
    std::vector<std::string_view> tables = {std::string_view()};
    for (const xml_event_stu& event : reading.events) {
        if (event.kind == XML_EVENT_END && tables.size() > 1) {
            tables.pop_back();
            continue;
        }
        if (event.kind != XML_EVENT_ELEMENT) {
            continue;
        }
        const std::string* name = Attribute(event, kEntryNameAttribute);
        const std::string* value = Attribute(event, kEntryValueAttribute);
        if (IsEntry(event) && name != nullptr && value != nullptr) {
            Note(*name, *value, tables.back(), &found);
        }
        const bool opens_table =
            name != nullptr && (*name == kWlanTableMarker || *name == kWlan1TableMarker);
        tables.push_back(opens_table ? std::string_view(*name) : tables.back());
    }

    const bool both_radios = content.find(kWlan1Prefix) != std::string_view::npos &&
                             content.find(kWlanPrefix) != std::string_view::npos;
    if (both_radios) {
        // The first radio is 5 GHz, the one with the WLAN1_ names 2.4 GHz.
        values->ssid5 = Either(found.ssid, found.table_ssid);
        values->wpakey5 = Either(found.wlan_wpa, found.table_wpa);
        values->ssid2 = Either(found.wlan1_ssid, found.table1_ssid);
        values->wpakey2 = Either(found.wlan1_wpa, found.table1_wpa);
    } else {
        values->ssid2 = found.first_ssid;
        values->wpakey2 = Either(found.wlan_wpa, found.table_wpa);
    }
    return true;
}

}  // namespace plindar
