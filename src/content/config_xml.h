// Device configuration files: the template of personalisable values taken from the
// chosen file, and the per-device copy that carries one device's values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "content/config_xml_check.h"
#include "content/custom_value.h"
#include "protocol/frame_format.h"

namespace plindar {

// The file is handled as bytes, one line at a time: CR LF or a lone LF ends a line,
// every written line ends in CR LF, and a line no rule touches is written back
// byte for byte. Device files rely on that rewrite, so it stays; an XML parser
// checks beforehand that the lines say what the document says, and afterwards that
// each written file holds exactly the values meant (config_xml_check.h).

// RewriteXmlFile's dual_band: which wireless rules apply. Any other value applies
// neither set, only the identity and WAN rules.
constexpr int kSingleBand = 0;
constexpr int kDualBand = 1;

// A device transfer carries no more than this, so a larger file is refused before
// it is read into memory.
constexpr size_t kMaxConfigFileBytes = kMaxTransferBytes;

// Reads a configuration file whole: failed (cannot be opened or read), too large
// (over kMaxConfigFileBytes; `content` is then empty), or read.
enum ConfigFileRead { CONFIG_READ_OK, CONFIG_READ_FAILED, CONFIG_READ_TOO_LARGE };
ConfigFileRead ReadConfigFile(const std::string& path, std::string* content);

// Folder beside the program that receives the per-device files.
inline constexpr char kModifyXmlFolder[] = "ModifyXml";

// Operator texts (English keys for TranslateText).
inline constexpr char kTemplateReadFailText[] = "Analysis xml settting error?";
inline constexpr char kModifyXmlFailText[] = "Modify New Xml file fail!";
inline constexpr char kCopyXmlFailText[] = "Copy New Xml file fail!";

// The value written into an attribute, with & < > " ' as named references and tab,
// LF and CR as character references, so the line stays one well-formed entry.
std::string EscapeXmlValue(std::string_view value);

// The inverse for values read from the file: the five named references and decimal
// or hexadecimal character references (as UTF-8) are resolved; anything else that
// starts with & is kept as it stands.
std::string UnescapeXmlValue(std::string_view value);

// Fills *templ (zeroed first) from the file's content. False, with *templ zeroed and
// a translated message, when a value does not fit its field or holds a zero byte:
// such a value is refused rather than cut.
bool ParseTemplateText(std::string_view content, custom_value_stu* templ, std::string* message);

// ParseTemplateText on a file's content; false also when the file cannot be read, is
// larger than kMaxConfigFileBytes, or is not laid out so that the line rules read
// what an XML parser reads (ReadConfigXml with CONFIG_XML_LINE_RULES). message may
// be null.
bool ParseTemplateXml(const std::string& path, custom_value_stu* templ, std::string* message);
bool ParseTemplateXml(const std::string& path, custom_value_stu* templ);

// Which of a record's values the batch sheet has a column for. An entry whose value
// had no column keeps what the chosen file holds.
struct sheet_columns_stu {
    bool vid[kMaxWanEntries] = {};
    bool ppp[kMaxWanEntries] = {};  // pppUser and pppPasswd
    bool wireless = false;          // SSIDs and keys
};

// Every value carried: each personalised entry gets what the record holds.
sheet_columns_stu AllColumnsCarried();
// The columns of a sheet made from `templ`, by the rule the sheet's layout follows.
sheet_columns_stu SheetColumnsOf(const custom_value_stu& templ, bool wireless_columns);

// The content with this device's values in the personalised entries. A device
// wanCount outside 0..kMaxWanEntries is held to that range. A line whose entry has
// no column, or already holds the device's value, is written back as it is; every
// line given a new value is listed in `assignments` (may be null).
std::string RewriteXmlText(int dual_band, const custom_value_stu& values,
                           const sheet_columns_stu& columns, std::string_view content,
                           std::vector<xml_assignment_stu>* assignments);
// The same with every value carried.
std::string RewriteXmlText(int dual_band, const custom_value_stu& values, std::string_view content);

// RewriteXmlText from source into output (created or truncated). The source is read
// whole before output is opened, so both may name the same file. False when the
// source cannot be read or is too large, or output cannot be written; a partly
// written output is removed so that no half file is ever sent.
bool RewriteXmlFile(int dual_band, const custom_value_stu& values, const std::string& source,
                    const std::string& output);

// program_folder + "ModifyXml/" + the MAC text without its colons + ".xml"; empty
// when what remains of the MAC text cannot be a file name in that folder.
std::string DeviceXmlPath(const std::string& program_folder, const std::string& mac_text);

struct xml_write_result {
    bool ok;
    std::string path;     // the per-device file, also when writing it failed
    std::string message;  // translated; empty when ok
};

// The chosen file of a run, read and checked once for all its devices: well-formed
// always, and laid out for the line rules when it is personalised.
struct config_xml_source_stu {
    bool ok = false;
    std::string message;  // translated, naming the file; empty when ok
    std::string path;
    std::string content;
    bool personalised = false;
    config_xml_reading_stu reading;
};
config_xml_source_stu LoadConfigXmlSource(const std::string& path, bool personalised);

// Writes one device's configuration file into ModifyXml (created when missing): a
// rewrite with its values when the source is personalised, otherwise a byte-for-byte
// copy. A rewrite is parsed and compared with the source before it is written; the
// file is written whole through a temporary file and read back. Not ok when any step
// fails: the caller must not send the device anything under that name then, since
// an earlier run's file of the name may still be there.
xml_write_result WriteDeviceXml(const std::string& program_folder,
                                const config_xml_source_stu& source, int dual_band,
                                const sheet_columns_stu& columns, const custom_value_stu& values,
                                const std::string& mac_text);

// The same for one device, the source loaded for it and every value carried.
xml_write_result WriteDeviceXml(const std::string& program_folder, const std::string& chosen_xml,
                                bool sheet_generated, int dual_band, const custom_value_stu& values,
                                const std::string& mac_text);

}  // namespace plindar
