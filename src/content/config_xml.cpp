// Template extraction and per-device rewriting of device configuration files.
#include "content/config_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "content/batch_sheet.h"
#include "content/config_xml_entries.h"
#include "records/input_file.h"
#include "records/receipt.h"
#include "records/translate_text.h"
#include "records/utf8_codec.h"

namespace plindar {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kWanEntryLimit = static_cast<size_t>(kMaxWanEntries);

// A replaced line loses its own indentation and anything after the entry.
constexpr std::string_view kReplacementIndent = "  ";
constexpr std::string_view kLineEnd = "\r\n";

// Operator texts; {entry} and {limit} are filled in after translation.
constexpr char kValueTooLongText[] =
    "The value of {entry} in the configuration file is longer than {limit} bytes";
constexpr char kValueZeroByteText[] =
    "The value of {entry} in the configuration file contains a zero byte";
constexpr char kFileTooLargeText[] = "The configuration file is too large!";
constexpr char kInvalidMacText[] = "The device MAC address cannot name a file!";
constexpr char kReadBackText[] = "The file read back differs from what was written!";
constexpr std::string_view kEntryToken = "{entry}";
constexpr std::string_view kLimitToken = "{limit}";

constexpr char kMacSeparator = ':';
constexpr std::string_view kXmlExtension = ".xml";

// References written for characters that would end the attribute, start markup or,
// for the line breaks, split the entry over lines (and be read back as spaces).
struct escape_stu {
    char character;
    std::string_view reference;
};
constexpr escape_stu kEscapes[] = {
    {'&', "&amp;"},   {'<', "&lt;"},  {'>', "&gt;"},   {'"', "&quot;"},
    {'\'', "&apos;"}, {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"},
};

struct named_reference_stu {
    std::string_view name;
    char character;
};
constexpr named_reference_stu kNamedReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};

// Longest reference body looked at between & and ;, leading zeros included; keeps a
// line full of & from being scanned over and over.
constexpr size_t kMaxReferenceBody = 32;
constexpr char kReferenceEnd = ';';
constexpr char kCharacterReferenceMark = '#';
constexpr char kHexReferenceMark = 'x';
constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
constexpr int kHexLetterFirstValue = 10;  // what the hex digit a (or A) stands for
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;

constexpr size_t kReadChunkBytes = 16 * 1024;

// ---------------------------------------------------------------- text helpers

bool Contains(std::string_view line, std::string_view text) {
    return line.find(text) != npos;
}

// Position just behind the first `<Value Name="` + entry + tail on the line, or npos.
size_t FindEntry(std::string_view line, std::string_view entry, std::string_view tail) {
    for (size_t at = line.find(kEntryOpen); at != npos; at = line.find(kEntryOpen, at + 1)) {
        std::string_view rest = line.substr(at + kEntryOpen.size());
        if (rest.starts_with(entry) && rest.substr(entry.size()).starts_with(tail)) {
            return at + kEntryOpen.size() + entry.size() + tail.size();
        }
    }
    return npos;
}

// Calls visit with each line, without its line end, until it returns false.
template <typename Visit>
bool ForEachLine(std::string_view content, Visit&& visit) {
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        size_t next = end + 1;
        std::string_view line;
        if (end == npos) {
            line = content.substr(start);
            next = content.size();
        } else {
            line = content.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
        }
        if (!visit(line)) {
            return false;
        }
        start = next;
    }
    return true;
}

std::string FillIn(std::string text, std::string_view token, std::string_view value) {
    size_t at = text.find(token);
    if (at != npos) {
        text.replace(at, token.size(), value);
    }
    return text;
}

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == kHexBase) {
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + kHexLetterFirstValue;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + kHexLetterFirstValue;
        }
    }
    return -1;
}

// The code point of "#65" or "#x41"; false for anything that is not a character
// a zero-terminated UTF-8 field can hold.
bool ParseCharacterReference(std::string_view body, uint32_t* code_point) {
    if (body.empty() || body.front() != kCharacterReferenceMark) {
        return false;
    }
    body.remove_prefix(1);
    int base = kDecimalBase;
    if (!body.empty() && body.front() == kHexReferenceMark) {
        base = kHexBase;
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return false;
    }
    uint32_t value = 0;
    for (char c : body) {
        int digit = DigitValue(c, base);
        if (digit < 0) {
            return false;
        }
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        if (value > kMaxCodePoint) {
            return false;
        }
    }
    if (value == 0 || (value >= kFirstSurrogate && value <= kLastSurrogate)) {
        return false;
    }
    *code_point = value;
    return true;
}

// Resolves the reference that starts just behind an &; *used is the length of its
// body and the closing semicolon.
bool ResolveReference(std::string_view rest, std::string* out, size_t* used) {
    size_t end = rest.substr(0, kMaxReferenceBody + 1).find(kReferenceEnd);
    if (end == npos) {
        return false;
    }
    std::string_view body = rest.substr(0, end);
    for (const named_reference_stu& named : kNamedReferences) {
        if (body == named.name) {
            out->push_back(named.character);
            *used = end + 1;
            return true;
        }
    }
    uint32_t code_point = 0;
    if (!ParseCharacterReference(body, &code_point)) {
        return false;
    }
    AppendUtf8(code_point, out);
    *used = end + 1;
    return true;
}

// A field's text up to its terminator, never past its width.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    const void* end = std::memchr(field, '\0', N);
    return {field, end ? static_cast<size_t>(static_cast<const char*>(end) - field) : N};
}

// ---------------------------------------------------------------- file helpers

using file_handle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool WriteWholeFile(const std::string& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // Buffered data reaches the disk at fclose, so its failure counts too.
    written = (std::fclose(file) == 0) && written;
    if (!written) {
        std::remove(path.c_str());
    }
    return written;
}

// ---------------------------------------------------------------- extraction

struct text_field_stu {
    char* data;
    size_t width;
};

template <size_t N>
text_field_stu Field(char (&field)[N]) {
    return {field, N};
}

struct template_rule_stu {
    std::string_view entry;
    text_field_stu (*field)(custom_value_stu& templ, size_t wan_entry);
};

// Tried in this order wherever they appear; the first that matches takes the line.
constexpr template_rule_stu kTemplateRules[] = {
    {kPloamPasswordEntry, [](custom_value_stu& t, size_t) { return Field(t.ploamPassword); }},
    {kLoidPasswordOldEntry, [](custom_value_stu& t, size_t) { return Field(t.loidPassword); }},
    {kLoidOldEntry, [](custom_value_stu& t, size_t) { return Field(t.loid); }},
    {kLoginPasswordEntry, [](custom_value_stu& t, size_t) { return Field(t.loginPassword); }},
};

// The entries the rewrite also writes loid and loidPassword into, read only where the
// file has no _OLD entry for them.
constexpr template_rule_stu kWrittenIdentityRules[] = {
    {kLoidPasswordEntry, [](custom_value_stu& t, size_t) { return Field(t.loidPassword); }},
    {kLoidEntry, [](custom_value_stu& t, size_t) { return Field(t.loid); }},
};

// Inside the WAN table, for the current entry; ChannelMode, last, closes the entry.
constexpr template_rule_stu kWanTemplateRules[] = {
    {kWanNameEntry, [](custom_value_stu& t, size_t k) { return Field(t.WanName[k]); }},
    {kVidEntry, [](custom_value_stu& t, size_t k) { return Field(t.vid[k]); }},
    {kPppPasswordEntry, [](custom_value_stu& t, size_t k) { return Field(t.pppPassword[k]); }},
    {kPppUserEntry, [](custom_value_stu& t, size_t k) { return Field(t.pppUser[k]); }},
    {kChannelModeEntry, [](custom_value_stu& t, size_t k) { return Field(t.ChannelMode[k]); }},
};

// Stores the value that starts at value_start; a value without its closing text on
// the line is empty.
bool StoreValue(std::string_view line, size_t value_start, std::string_view entry,
                text_field_stu field, std::string* message) {
    size_t end = line.find(kValueClose, value_start);
    std::string value =
        end == npos ? std::string() : UnescapeXmlValue(line.substr(value_start, end - value_start));
    if (value.find('\0') != std::string::npos) {
        *message = FillIn(TranslateText(kValueZeroByteText), kEntryToken, entry);
        return false;
    }
    if (value.size() >= field.width) {
        *message = FillIn(FillIn(TranslateText(kValueTooLongText), kEntryToken, entry), kLimitToken,
                          std::to_string(field.width - 1));
        return false;
    }
    std::memset(field.data, 0, field.width);
    std::memcpy(field.data, value.data(), value.size());
    return true;
}

// ---------------------------------------------------------------- rewrite

struct rewrite_rule_stu {
    std::string_view entry;
    std::string_view (*value)(const custom_value_stu& values);
};

// Identity rules, tried first and in this order; LOID_PASSWD_OLD and LOID_OLD come
// before the names they begin with.
constexpr rewrite_rule_stu kIdentityRewriteRules[] = {
    {kPloamPasswordEntry, [](const custom_value_stu& v) { return FieldText(v.ploamPassword); }},
    {kLoidPasswordOldEntry, [](const custom_value_stu& v) { return FieldText(v.loidPassword); }},
    {kLoidOldEntry, [](const custom_value_stu& v) { return FieldText(v.loid); }},
    {kLoidPasswordEntry, [](const custom_value_stu& v) { return FieldText(v.loidPassword); }},
    {kLoidEntry, [](const custom_value_stu& v) { return FieldText(v.loid); }},
    {kLoginPasswordEntry, [](const custom_value_stu& v) { return FieldText(v.loginPassword); }},
};

// Two interfaces: the first is 5 GHz, the one with the WLAN1_ names 2.4 GHz.
constexpr rewrite_rule_stu kDualBandRewriteRules[] = {
    {kWscPskEntry, [](const custom_value_stu& v) { return FieldText(v.wlanPsk_5g); }},
    {kWlan1WscPskEntry, [](const custom_value_stu& v) { return FieldText(v.wlanPsk_2_4g); }},
    {kWlan1WpaPskEntry, [](const custom_value_stu& v) { return FieldText(v.wlanPsk_2_4g); }},
    {kWlan1SsidEntry, [](const custom_value_stu& v) { return FieldText(v.ssid_2_4g); }},
    {kWlanWpaPskEntry, [](const custom_value_stu& v) { return FieldText(v.wlanPsk_5g); }},
};

enum Carried { NOT_CARRIED, CARRIED };

// One pass over the lines of one file, with the state the rules carry from line to
// line.
class CLineRewriter {
public:
    CLineRewriter(int dual_band, const custom_value_stu& values, const sheet_columns_stu& columns,
                  std::string* out, std::vector<xml_assignment_stu>* assignments)
        : dual_band_(dual_band),
          values_(values),
          columns_(columns),
          wan_count_(static_cast<size_t>(std::clamp(values.wanCount, 0, kMaxWanEntries))),
          out_(out),
          assignments_(assignments) {}

    void Rewrite(std::string_view line) {
        ++line_number_;
        // Where entries open on this line, found once: every rule looks for one, and
        // a run rewrites the same file for hundreds of devices.
        entry_openings_.clear();
        for (size_t at = line.find(kEntryOpen); at != npos; at = line.find(kEntryOpen, at + 1)) {
            entry_openings_.push_back(at);
        }
        if (!Replaced(line)) {
            out_->append(line);
        }
        out_->append(kLineEnd);
    }

private:
    // True when the line was replaced (and its replacement written).
    bool Replaced(std::string_view line) {
        for (const rewrite_rule_stu& rule : kIdentityRewriteRules) {
            if (ReplaceIf(line, rule.entry, rule.value(values_), CARRIED)) {
                return true;
            }
        }
        if (dual_band_ == kDualBand && DualBandReplaced(line)) {
            return true;
        }
        if (dual_band_ == kSingleBand && SingleBandReplaced(line)) {
            return true;
        }
        return WanReplaced(line);
    }

    bool DualBandReplaced(std::string_view line) {
        for (const rewrite_rule_stu& rule : kDualBandRewriteRules) {
            if (ReplaceIf(line, rule.entry, rule.value(values_), Wireless())) {
                return true;
            }
        }
        if (!ssid_done_ && ReplaceIf(line, kSsidEntry, FieldText(values_.ssid_5g), Wireless())) {
            ssid_done_ = true;
            return true;
        }
        if (!entered_table_2_4g_ && Contains(line, kWlan1TableMarker)) {
            in_table_2_4g_ = entered_table_2_4g_ = true;
        }
        if (in_table_2_4g_ &&
            TableEntryReplaced(line, &in_table_2_4g_, FieldText(values_.ssid_2_4g),
                               FieldText(values_.wlanPsk_2_4g))) {
            return true;
        }
        if (!entered_table_5g_ && Contains(line, kWlanTableMarker)) {
            in_table_5g_ = entered_table_5g_ = true;
        }
        return in_table_5g_ && TableEntryReplaced(line, &in_table_5g_, FieldText(values_.ssid_5g),
                                                  FieldText(values_.wlanPsk_5g));
    }

    // One interface, 2.4 GHz; its names carry no number.
    bool SingleBandReplaced(std::string_view line) {
        if (!ssid_done_ &&
            ReplaceIf(line, kTableSsidEntry, FieldText(values_.ssid_2_4g), Wireless())) {
            ssid_done_ = true;
            return true;
        }
        if (!wpa_done_ &&
            ReplaceIf(line, kWlanWpaPskEntry, FieldText(values_.wlanPsk_2_4g), Wireless())) {
            wpa_done_ = true;
            return true;
        }
        if (!entered_table_2_4g_ && Contains(line, kWlanTableMarker)) {
            in_table_2_4g_ = entered_table_2_4g_ = true;
        }
        return in_table_2_4g_ &&
               TableEntryReplaced(line, &in_table_2_4g_, FieldText(values_.ssid_2_4g),
                                  FieldText(values_.wlanPsk_2_4g));
    }

    // Only the first group after a table's marker is personalised: its wpaPSK line
    // leaves the table, which is never entered again.
    bool TableEntryReplaced(std::string_view line, bool* in_table, std::string_view ssid,
                            std::string_view psk) {
        if (ReplaceIf(line, kTableWscPskEntry, psk, Wireless()) ||
            ReplaceIf(line, kTableSsidEntry, ssid, Wireless())) {
            return true;
        }
        if (ReplaceIf(line, kTableWpaPskEntry, psk, Wireless())) {
            *in_table = false;
            return true;
        }
        return false;
    }

    // Each marker line opens the device's next WAN entry until its count is reached;
    // the ChannelMode line of the last one ends the WAN replacements.
    bool WanReplaced(std::string_view line) {
        if (wan_entry_ < wan_count_ && Contains(line, kWanTableMarker)) {
            in_wan_ = true;
            ++wan_entry_;
        }
        if (!in_wan_) {
            return false;
        }
        const size_t k = wan_entry_ - 1;
        const Carried ppp = columns_.ppp[k] ? CARRIED : NOT_CARRIED;
        if (ReplaceIf(line, kVidEntry, FieldText(values_.vid[k]),
                      columns_.vid[k] ? CARRIED : NOT_CARRIED) ||
            ReplaceIf(line, kPppPasswordEntry, FieldText(values_.pppPassword[k]), ppp) ||
            ReplaceIf(line, kPppUserEntry, FieldText(values_.pppUser[k]), ppp)) {
            return true;
        }
        if (wan_entry_ == wan_count_ &&
            EntryOnLine(line, kChannelModeEntry, kRewriteTail) != npos) {
            in_wan_ = false;
        }
        return false;
    }

    Carried Wireless() const { return columns_.wireless ? CARRIED : NOT_CARRIED; }

    // A matching line is taken by its rule whatever happens to it, so the rules that
    // follow see the same state. It is written back as it is when the sheet had no
    // column for the value or the value is the one the line already holds: what the
    // operator did not change reaches the device byte for byte.
    bool ReplaceIf(std::string_view line, std::string_view entry, std::string_view value,
                   Carried carried) {
        if (EntryOnLine(line, entry, kRewriteTail) == npos) {
            return false;
        }
        if (carried == NOT_CARRIED || CurrentValue(line, entry) == value) {
            out_->append(line);
            return true;
        }
        if (assignments_ != nullptr) {
            assignments_->push_back({line_number_, std::string(entry), std::string(value)});
        }
        out_->append(kReplacementIndent);
        out_->append(kEntryOpen);
        out_->append(entry);
        out_->append(kTemplateTail);
        out_->append(EscapeXmlValue(value));
        out_->append(kValueClose);
        return true;
    }

    // FindEntry over the openings found for the current line.
    size_t EntryOnLine(std::string_view line, std::string_view entry, std::string_view tail) const {
        for (size_t at : entry_openings_) {
            std::string_view rest = line.substr(at + kEntryOpen.size());
            if (rest.starts_with(entry) && rest.substr(entry.size()).starts_with(tail)) {
                return at + kEntryOpen.size() + entry.size() + tail.size();
            }
        }
        return npos;
    }

    // The value the line holds as extraction reads it; none when it is not written in
    // the form extraction reads, so such a line is always replaced.
    static std::optional<std::string> CurrentValue(std::string_view line, std::string_view entry) {
        const size_t start = FindEntry(line, entry, kTemplateTail);
        const size_t end = start == npos ? npos : line.find(kValueClose, start);
        if (end == npos) {
            return std::nullopt;
        }
        return UnescapeXmlValue(line.substr(start, end - start));
    }

    const int dual_band_;
    const custom_value_stu& values_;
    const sheet_columns_stu columns_;
    const size_t wan_count_;
    std::string* out_;
    std::vector<xml_assignment_stu>* assignments_;
    size_t line_number_ = 0;
    std::vector<size_t> entry_openings_;
    bool ssid_done_ = false;
    bool wpa_done_ = false;
    // Inside the wireless table whose first group takes the 2.4 GHz (or 5 GHz)
    // values, and whether that table was ever entered: each is entered once.
    bool in_table_2_4g_ = false;
    bool in_table_5g_ = false;
    bool entered_table_2_4g_ = false;
    bool entered_table_5g_ = false;
    bool in_wan_ = false;
    size_t wan_entry_ = 0;  // WAN entries opened so far
};

}  // namespace

ConfigFileRead ReadConfigFile(const std::string& path, std::string* content) {
    // "e": the descriptor must not leak into the spreadsheet application the page
    // starts while the program runs.
    file_handle file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file) {
        return CONFIG_READ_FAILED;
    }
    content->clear();
    char chunk[kReadChunkBytes];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof(chunk), file.get());
        content->append(chunk, got);
        if (content->size() > kMaxConfigFileBytes) {
            content->clear();
            return CONFIG_READ_TOO_LARGE;
        }
        if (got < sizeof(chunk)) {
            break;
        }
    }
    return std::ferror(file.get()) ? CONFIG_READ_FAILED : CONFIG_READ_OK;
}

std::string EscapeXmlValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        const escape_stu* escape =
            std::find_if(std::begin(kEscapes), std::end(kEscapes),
                         [c](const escape_stu& e) { return e.character == c; });
        if (escape != std::end(kEscapes)) {
            out.append(escape->reference);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeXmlValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t at = 0;
    while (at < value.size()) {
        size_t used = 0;
        if (value[at] == '&' && ResolveReference(value.substr(at + 1), &out, &used)) {
            at += 1 + used;
        } else {
            out.push_back(value[at]);
            ++at;
        }
    }
    return out;
}

bool ParseTemplateText(std::string_view content, custom_value_stu* templ, std::string* message) {
    std::string ignored_message;
    if (message == nullptr) {
        message = &ignored_message;
    }
    message->clear();
    if (templ == nullptr) {
        return false;
    }
    std::memset(templ, 0, sizeof(*templ));

    custom_value_stu found{};
    // The entries the rewrite writes loid and loidPassword into; their values stand in
    // for the _OLD entries in a file that has none, so the sheet is prefilled with what
    // the devices would otherwise be sent.
    custom_value_stu written_entries{};
    bool seen_loid_old = false;
    bool seen_loid_password_old = false;
    bool seen_wlan1 = false;
    bool seen_wlan = false;
    bool in_wan = false;
    size_t k = 0;  // WAN entries completed so far
    const bool parsed = ForEachLine(content, [&](std::string_view line) {
        seen_wlan1 = seen_wlan1 || Contains(line, kWlan1Prefix);
        seen_wlan = seen_wlan || Contains(line, kWlanPrefix);
        for (const template_rule_stu& rule : kTemplateRules) {
            size_t value_start = FindEntry(line, rule.entry, kTemplateTail);
            if (value_start != npos) {
                seen_loid_old = seen_loid_old || rule.entry == kLoidOldEntry;
                seen_loid_password_old =
                    seen_loid_password_old || rule.entry == kLoidPasswordOldEntry;
                return StoreValue(line, value_start, rule.entry, rule.field(found, 0), message);
            }
        }
        for (const template_rule_stu& rule : kWrittenIdentityRules) {
            size_t value_start = FindEntry(line, rule.entry, kTemplateTail);
            if (value_start != npos) {
                return StoreValue(line, value_start, rule.entry, rule.field(written_entries, 0),
                                  message);
            }
        }
        // The flag stays set to the end of the file; entries after the tenth are left.
        if (k < kWanEntryLimit && Contains(line, kWanTableMarker)) {
            in_wan = true;
        }
        if (!in_wan || k >= kWanEntryLimit) {
            return true;
        }
        for (const template_rule_stu& rule : kWanTemplateRules) {
            size_t value_start = FindEntry(line, rule.entry, kTemplateTail);
            if (value_start == npos) {
                continue;
            }
            if (!StoreValue(line, value_start, rule.entry, rule.field(found, k), message)) {
                return false;
            }
            if (rule.entry == kChannelModeEntry) {
                ++k;
                found.wanCount = static_cast<int32_t>(k);
            }
            return true;
        }
        return true;
    });
    if (!parsed) {
        return false;
    }
    if (!seen_loid_old) {
        std::memcpy(found.loid, written_entries.loid, sizeof(found.loid));
    }
    if (!seen_loid_password_old) {
        std::memcpy(found.loidPassword, written_entries.loidPassword, sizeof(found.loidPassword));
    }
    found.dualBand = (seen_wlan1 && seen_wlan) ? kDualBand : kSingleBand;
    *templ = found;
    return true;
}

bool ParseTemplateXml(const std::string& path, custom_value_stu* templ, std::string* message) {
    std::string ignored_message;
    if (message == nullptr) {
        message = &ignored_message;
    }
    if (templ != nullptr) {
        std::memset(templ, 0, sizeof(*templ));
    }
    // A FIFO would block the open below until some writer came along.
    input_file_check file = CheckInputFile(path);
    if (file.problem != INPUT_FILE_OK) {
        // The text the operator knows, then what is wrong with which file.
        *message = TranslateText(kTemplateReadFailText) + "\n" + file.message;
        return false;
    }
    std::string content;
    switch (ReadConfigFile(path, &content)) {
        case CONFIG_READ_OK: {
            // The sheet is made from what the line rules read, so they must read
            // what the file holds.
            const config_xml_reading_stu reading =
                ReadConfigXml(content, path, CONFIG_XML_LINE_RULES);
            if (!reading.check.ok) {
                *message = reading.check.message;
                return false;
            }
            return ParseTemplateText(content, templ, message);
        }
        case CONFIG_READ_TOO_LARGE:
            *message = TranslateText(kFileTooLargeText);
            return false;
        case CONFIG_READ_FAILED:
            break;
    }
    *message = TranslateText(kTemplateReadFailText);
    return false;
}

bool ParseTemplateXml(const std::string& path, custom_value_stu* templ) {
    return ParseTemplateXml(path, templ, nullptr);
}

sheet_columns_stu AllColumnsCarried() {
    sheet_columns_stu columns;
    std::fill(std::begin(columns.vid), std::end(columns.vid), true);
    std::fill(std::begin(columns.ppp), std::end(columns.ppp), true);
    columns.wireless = true;
    return columns;
}

sheet_columns_stu SheetColumnsOf(const custom_value_stu& templ, bool wireless_columns) {
    sheet_columns_stu columns;
    for (const batch_column_stu& column :
         BatchSheetColumns(templ, templ.wanCount, wireless_columns)) {
        const bool wan = column.wan >= 0 && column.wan < kMaxWanEntries;
        if (column.field == BATCH_FIELD_VID && wan) {
            columns.vid[column.wan] = true;
        } else if (column.field == BATCH_FIELD_PPP_USER && wan) {
            columns.ppp[column.wan] = true;
        } else if (column.field == BATCH_FIELD_SSID_2_4G) {
            columns.wireless = true;
        }
    }
    return columns;
}

std::string RewriteXmlText(int dual_band, const custom_value_stu& values,
                           const sheet_columns_stu& columns, std::string_view content,
                           std::vector<xml_assignment_stu>* assignments) {
    std::string out;
    out.reserve(content.size() + content.size() / 8);
    CLineRewriter rewriter(dual_band, values, columns, &out, assignments);
    ForEachLine(content, [&rewriter](std::string_view line) {
        rewriter.Rewrite(line);
        return true;
    });
    return out;
}

std::string RewriteXmlText(int dual_band, const custom_value_stu& values,
                           std::string_view content) {
    return RewriteXmlText(dual_band, values, AllColumnsCarried(), content, nullptr);
}

bool RewriteXmlFile(int dual_band, const custom_value_stu& values, const std::string& source,
                    const std::string& output) {
    std::string content;
    if (ReadConfigFile(source, &content) != CONFIG_READ_OK) {
        return false;
    }
    return WriteWholeFile(output, RewriteXmlText(dual_band, values, content));
}

std::string DeviceXmlPath(const std::string& program_folder, const std::string& mac_text) {
    std::string name;
    std::remove_copy(mac_text.begin(), mac_text.end(), std::back_inserter(name), kMacSeparator);
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return {};
    }
    std::string folder = program_folder;
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    return folder + kModifyXmlFolder + "/" + name + std::string(kXmlExtension);
}

config_xml_source_stu LoadConfigXmlSource(const std::string& path, bool personalised) {
    config_xml_source_stu source;
    source.path = path;
    source.personalised = personalised;
    // A FIFO would block the read until some writer came along.
    input_file_check file = CheckInputFile(path);
    if (file.problem != INPUT_FILE_OK) {
        source.message = file.message;
        return source;
    }
    switch (ReadConfigFile(path, &source.content)) {
        case CONFIG_READ_OK:
            break;
        case CONFIG_READ_TOO_LARGE:
            source.message = TranslateText(kFileTooLargeText);
            return source;
        case CONFIG_READ_FAILED:
            source.message = TranslateText(kTemplateReadFailText) + "\n" + path;
            return source;
    }
    source.reading = ReadConfigXml(source.content, path,
                                   personalised ? CONFIG_XML_LINE_RULES : CONFIG_XML_SENT_AS_IS);
    if (!source.reading.check.ok) {
        source.message = source.reading.check.message;
        return source;
    }
    source.ok = true;
    return source;
}

xml_write_result WriteDeviceXml(const std::string& program_folder,
                                const config_xml_source_stu& source, int dual_band,
                                const sheet_columns_stu& columns, const custom_value_stu& values,
                                const std::string& mac_text) {
    xml_write_result result{false, DeviceXmlPath(program_folder, mac_text), {}};
    if (result.path.empty()) {
        result.message = TranslateText(kInvalidMacText);
        return result;
    }
    const char* const fail_text = source.personalised ? kModifyXmlFailText : kCopyXmlFailText;
    if (!source.ok) {
        result.message = TranslateText(fail_text) + "\n" + source.message;
        return result;
    }
    std::string content = source.content;
    if (source.personalised) {
        std::vector<xml_assignment_stu> assignments;
        content = RewriteXmlText(dual_band, values, columns, source.content, &assignments);
        const config_xml_check_stu verified =
            VerifyDeviceXml(source.reading, content, result.path, assignments);
        if (!verified.ok) {
            result.message = TranslateText(fail_text) + "\n" + verified.message;
            return result;
        }
    }
    // Whole or not at all: a file that could not be written leaves no part of itself,
    // and never an earlier run's file under this name that the device would be sent.
    std::string error;
    if (!WriteFileWhole(result.path, content, &error, FILE_NOT_SYNCED)) {
        result.message = TranslateText(fail_text) + "\n" + error;
        return result;
    }
    // What is on disk is what was checked.
    std::string on_disk;
    if (ReadConfigFile(result.path, &on_disk) != CONFIG_READ_OK || on_disk != content) {
        result.message =
            TranslateText(fail_text) + "\n" + TranslateText(kReadBackText) + "\n" + result.path;
        return result;
    }
    result.ok = true;
    return result;
}

xml_write_result WriteDeviceXml(const std::string& program_folder, const std::string& chosen_xml,
                                bool sheet_generated, int dual_band, const custom_value_stu& values,
                                const std::string& mac_text) {
    return WriteDeviceXml(program_folder, LoadConfigXmlSource(chosen_xml, sheet_generated),
                          dual_band, AllColumnsCarried(), values, mac_text);
}

}  // namespace plindar
