// Configuration files checked with an XML parser (libxml2): the chosen file before
// anything is made from it, and each per-device file after it is written, so that a
// device is sent only a file whose entries hold what the operator meant.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plindar {

// How a chosen file is used: sent to the devices as it is, or read and rewritten
// line by line for each device.
enum ConfigXmlUse {
    CONFIG_XML_SENT_AS_IS,
    CONFIG_XML_LINE_RULES,
};

struct config_xml_check_stu {
    bool ok = false;
    size_t line = 0;      // 1-based; 0 when the problem is the whole file
    std::string message;  // translated, naming the file and the line; empty when ok
};

// One node of a parsed file, as far as it matters to what a device receives:
// elements with their attributes (decoded), non-blank text, comments, CDATA and
// processing instructions. Blank text is left out, so indentation may differ.
enum XmlEventKind {
    XML_EVENT_ELEMENT,
    XML_EVENT_END,
    XML_EVENT_TEXT,
    XML_EVENT_COMMENT,
    XML_EVENT_CDATA,
    XML_EVENT_PI,
};

struct xml_event_stu {
    XmlEventKind kind = XML_EVENT_TEXT;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    size_t line = 0;  // as the parser reports it, for messages
    bool operator==(const xml_event_stu& other) const {
        return kind == other.kind && name == other.name && attributes == other.attributes &&
               text == other.text;
    }
};

// What the parser made of a chosen file, kept to check every file written from it.
struct config_xml_reading_stu {
    config_xml_check_stu check;
    std::vector<xml_event_stu> events;
    // With CONFIG_XML_LINE_RULES: the first line of each entry element, in document
    // order, so a rewritten line can be traced to the entry it holds.
    std::vector<size_t> entry_lines;
};

// Parses `content` (the file at `path`, named in messages). Every use requires a
// well-formed document. CONFIG_XML_LINE_RULES also requires what the line rules
// need to read the file as the parser does: UTF-8 (or ASCII under another declared
// encoding), LF or CR LF line ends, no entity declarations, no entry or section
// marker hidden in a comment, CDATA section or processing instruction, and every
// entry the rules look for written whole on a line of its own as
// <Value Name="..." Value="..."/>.
config_xml_reading_stu ReadConfigXml(std::string_view content, const std::string& path,
                                     ConfigXmlUse use);

// An entry the rewrite set in a per-device file: the line (1-based, the same in
// the chosen file and the written one) and what it wrote.
struct xml_assignment_stu {
    size_t line = 0;
    std::string entry;
    std::string value;
};

// Parses a written per-device file and compares it with the chosen one: well-formed,
// the same elements, attributes, texts and comments in the same order, every entry
// in `assignments` holding exactly its value and every other entry the value it had.
// `source` must come from ReadConfigXml with CONFIG_XML_LINE_RULES.
config_xml_check_stu VerifyDeviceXml(const config_xml_reading_stu& source, std::string_view written,
                                     const std::string& written_path,
                                     const std::vector<xml_assignment_stu>& assignments);

}  // namespace plindar
