// libxml2 as the configuration-file checks use it: one set-up, the parser's options,
// its own account of an error, the document as a list of events, and the messages
// that name a file and a line.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/config_xml_check.h"

namespace plindar {

// Never a network fetch, never a message printed by the library itself: its errors
// come back through the parser context and reach the operator in our words.
constexpr int kXmlReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

using token_value = std::pair<std::string_view, std::string_view>;

inline constexpr std::string_view kFileToken = "{file}";
inline constexpr std::string_view kLineToken = "{line}";
inline constexpr std::string_view kReasonToken = "{reason}";
inline constexpr std::string_view kEntryToken = "{entry}";

// Every token in `text` replaced by its value.
std::string FillTokens(std::string text, std::initializer_list<token_value> values);

// The translated `english` with the file, the line and `more` filled in.
config_xml_check_stu ConfigXmlProblem(const char* english, const std::string& path, size_t line,
                                      std::initializer_list<token_value> more = {});

std::string XmlText(const xmlChar* text);

// The library keeps process-wide tables that must be set up once before threads use it.
void InitXmlLibrary();

struct xml_doc_deleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct xml_context_deleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using xml_doc_ptr = std::unique_ptr<xmlDoc, xml_doc_deleter>;
using xml_context_ptr = std::unique_ptr<xmlParserCtxt, xml_context_deleter>;

struct xml_parse_failure_stu {
    size_t line = 0;
    std::string reason;
};

// The library's own account of the first error, on one line.
xml_parse_failure_stu XmlFailureOf(xmlParserCtxt* context);

// The whole document as a tree; null with the failure when it is not well-formed.
xml_doc_ptr ParseXmlDocument(std::string_view content, xml_parse_failure_stu* failure);

// Streams `content` through `handler`'s callbacks alone, no tree built, with `state`
// as the context's _private for them to reach. The context is returned for its
// verdict (wellFormed, last error, input line); null when none could be made.
xml_context_ptr StreamXml(std::string_view content, const xmlSAXHandler& handler, void* state,
                          int options);

// The document's nodes in order; blank text is left out.
std::vector<xml_event_stu> EventsOf(const xmlDoc* doc);

bool IsBlankText(std::string_view text);
// An unprefixed element named as entries are.
bool IsEntry(const xml_event_stu& event);
const std::string* Attribute(const xml_event_stu& event, std::string_view name);

}  // namespace plindar
