// The device's own reading of a received configuration file.
#include "sim/applied_config.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string_view>

#include "protocol/frame_format.h"

namespace plindar {

namespace {

// The device's view of the file: these names are the device firmware's, and the
// customization's rewrite writes the operator's values into exactly these entries.
// They are spelled out here rather than taken from the rewrite's own table, since
// the simulator plays the device and must not share the sender's reading.
constexpr std::string_view kEntryElement = "Value";
constexpr const char* kEntryNameAttribute = "Name";
constexpr const char* kEntryValueAttribute = "Value";
// The second radio's names mark a file for a device with two radios; a file with
// only the first radio's names configures a single 2.4 GHz radio.
constexpr std::string_view kSecondRadioPrefix = "WLAN1_";
constexpr std::string_view kFirstRadioPrefix = "WLAN_";
constexpr std::string_view kFirstRadioSsid = "SSID";
constexpr std::string_view kFirstRadioKey = "WLAN_WPA_PSK";
constexpr std::string_view kSecondRadioSsid = "WLAN1_SSID";
constexpr std::string_view kSecondRadioKey = "WLAN1_WPA_PSK";
constexpr std::string_view kFirstRadioTable = "WLAN_MBSSIB_TBL";
constexpr std::string_view kSecondRadioTable = "WLAN1_MBSSIB_TBL";
constexpr std::string_view kTableSsid = "ssid";
constexpr std::string_view kTableKey = "wpaPSK";

// No network, no messages on the simulator's terminal, no entity expansion.
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct doc_deleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view()
                           : std::string_view(reinterpret_cast<const char*>(text));
}

std::optional<std::string> Property(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(View(value));
    xmlFree(value);
    return text;
}

// The first value of each entry the device looks at, by where it stands.
struct found_entries_stu {
    std::optional<std::string> first_ssid, first_key, second_ssid, second_key;
    std::optional<std::string> first_table_ssid, first_table_key;
    std::optional<std::string> second_table_ssid, second_table_key;
    std::optional<std::string> any_table_ssid;  // the first "ssid" anywhere
};

void Keep(std::optional<std::string>* slot, const std::string& value) {
    if (!slot->has_value()) {
        *slot = value;
    }
}

void Walk(xmlNode* node, std::string_view table, found_entries_stu* found) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        const std::optional<std::string> name = Property(node, kEntryNameAttribute);
        const std::optional<std::string> value = Property(node, kEntryValueAttribute);
        if (View(node->name) == kEntryElement && node->ns == nullptr && name && value) {
            if (*name == kFirstRadioSsid) {
                Keep(&found->first_ssid, *value);
            } else if (*name == kFirstRadioKey) {
                Keep(&found->first_key, *value);
            } else if (*name == kSecondRadioSsid) {
                Keep(&found->second_ssid, *value);
            } else if (*name == kSecondRadioKey) {
                Keep(&found->second_key, *value);
            } else if (*name == kTableSsid) {
                Keep(&found->any_table_ssid, *value);
                if (table == kFirstRadioTable) {
                    Keep(&found->first_table_ssid, *value);
                } else if (table == kSecondRadioTable) {
                    Keep(&found->second_table_ssid, *value);
                }
            } else if (*name == kTableKey) {
                if (table == kFirstRadioTable) {
                    Keep(&found->first_table_key, *value);
                } else if (table == kSecondRadioTable) {
                    Keep(&found->second_table_key, *value);
                }
            }
        }
        // An element named after a radio's table holds that radio's entries.
        const bool opens_table = name && (*name == kFirstRadioTable || *name == kSecondRadioTable);
        Walk(node->children, opens_table ? std::string_view(*name) : table, found);
    }
}

const std::optional<std::string>& Either(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second) {
    return first.has_value() ? first : second;
}

}  // namespace

void PrepareAppliedConfigReader() {
    static std::once_flag ready;
    std::call_once(ready, [] { xmlInitParser(); });
}

bool ReadAppliedWireless(const uint8_t* content, size_t length, applied_wireless_stu* values) {
    PrepareAppliedConfigReader();
    *values = applied_wireless_stu{};
    if (content == nullptr || length == 0 || length > kMaxTransferBytes ||
        length > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    std::unique_ptr<xmlDoc, doc_deleter> doc(xmlReadMemory(reinterpret_cast<const char*>(content),
                                                           static_cast<int>(length), nullptr,
                                                           nullptr, kReadOptions));
    if (!doc) {
        return false;
    }
    found_entries_stu found;
    Walk(xmlDocGetRootElement(doc.get()), {}, &found);

    const std::string_view text(reinterpret_cast<const char*>(content), length);
    const bool two_radios = text.find(kSecondRadioPrefix) != std::string_view::npos &&
                            text.find(kFirstRadioPrefix) != std::string_view::npos;
    if (two_radios) {
        // The first radio is the 5 GHz one, the second the 2.4 GHz one.
        values->ssid5 = Either(found.first_ssid, found.first_table_ssid);
        values->wpakey5 = Either(found.first_key, found.first_table_key);
        values->ssid2 = Either(found.second_ssid, found.second_table_ssid);
        values->wpakey2 = Either(found.second_key, found.second_table_key);
    } else {
        // A single radio, 2.4 GHz: its SSID is the first "ssid" entry wherever it stands.
        values->ssid2 = found.any_table_ssid;
        values->wpakey2 = Either(found.first_key, found.first_table_key);
    }
    return true;
}

}  // namespace plindar
