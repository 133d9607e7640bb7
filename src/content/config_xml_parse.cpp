// libxml2 set up and read for the configuration-file checks.
#include "content/config_xml_parse.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "records/translate_text.h"

namespace plindar {

namespace {

// The element name of an entry; a prefixed element never matches, since QualifiedName puts its
// prefix in front.
constexpr size_t npos = std::string_view::npos;
constexpr char kUnknownReason[] = "no reason given";
constexpr std::string_view kEntryElementName = "Value";

// Builds "prefix:name" when the namespace has a prefix, so a prefixed element or attribute never
// equals a bare name such as "Value"; names in a default namespace come out bare.
std::string QualifiedName(const xmlChar* name, const xmlNs* ns) {
    if (ns != nullptr && ns->prefix != nullptr) {
        return XmlText(ns->prefix) + ":" + XmlText(name);
    }
    return XmlText(name);
}

// The parser reports where a node ends; a node over several lines began that many
// lines earlier.
size_t FirstLine(const xmlNode* node, std::string_view text) {
    const long last = xmlGetLineNo(node);
    const size_t breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return last > 0 && static_cast<size_t>(last) > breaks ? static_cast<size_t>(last) - breaks : 1;
}

void CollectEvents(const xmlNode* node, std::vector<xml_event_stu>* events);

}  // namespace

// Fills the tokens in list order, each at every place it occurs; the search resumes behind the
// inserted value, so a value holding its own token is not filled again.
std::string FillTokens(std::string text, std::initializer_list<token_value> values) {
    for (const token_value& value : values) {
        for (size_t at = text.find(value.first); at != npos;
             at = text.find(value.first, at + value.second.size())) {
            text.replace(at, value.first.size(), value.second);
        }
    }
    return text;
}

config_xml_check_stu ConfigXmlProblem(const char* english, const std::string& path, size_t line,
                                      std::initializer_list<token_value> more) {
    config_xml_check_stu problem;
    problem.line = line;
    const std::string line_text = std::to_string(line);
    // Translation comes before filling, so the language file is looked up by the English text with
    // its tokens still in it; the result keeps ok false.
    problem.message =
        FillTokens(TranslateText(english), {{kFileToken, path}, {kLineToken, line_text}});
    problem.message = FillTokens(std::move(problem.message), more);
    return problem;
}

std::string XmlText(const xmlChar* text) {
    // Reads up to the first zero byte; null gives an empty string.
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

void InitXmlLibrary() {
    static std::once_flag once;
    // call_once runs xmlInitParser a single time even when several threads start parsing together.
    std::call_once(once, [] { xmlInitParser(); });
}

xml_parse_failure_stu XmlFailureOf(xmlParserCtxt* context) {
    xml_parse_failure_stu failure;
    const xmlError* error = context != nullptr ? xmlCtxtGetLastError(context) : nullptr;
    if (error == nullptr) {
        failure.reason = TranslateText(kUnknownReason);
        return failure;
    }
    // A missing or non-positive line becomes 0, which messages treat as the whole file.
    failure.line = error->line > 0 ? static_cast<size_t>(error->line) : 0;
    failure.reason = XmlText(reinterpret_cast<const xmlChar*>(error->message));
    // libxml2 messages end with a line break, which would split the operator text.
    while (!failure.reason.empty() &&
           (failure.reason.back() == '\n' || failure.reason.back() == ' ')) {
        failure.reason.pop_back();
    }
    if (failure.reason.empty()) {
        failure.reason = TranslateText(kUnknownReason);
    }
    return failure;
}

xml_doc_ptr ParseXmlDocument(std::string_view content, xml_parse_failure_stu* failure) {
    InitXmlLibrary();
    // libxml2 takes the length as an int, so larger content cannot be passed.
    if (content.size() > static_cast<size_t>(INT_MAX)) {
        failure->reason = TranslateText(kUnknownReason);
        return nullptr;
    }
    xml_context_ptr context(xmlNewParserCtxt());
    if (!context) {
        failure->reason = TranslateText(kUnknownReason);
        return nullptr;
    }
    xml_doc_ptr doc(xmlCtxtReadMemory(context.get(), content.data(),
                                      static_cast<int>(content.size()), nullptr, nullptr,
                                      kXmlReadOptions));
    // Checking wellFormed as well rejects any document handed back even though the parser recorded
    // an error.
    if (!doc || !context->wellFormed) {
        *failure = XmlFailureOf(context.get());
        return nullptr;
    }
    return doc;
}

bool IsBlankText(std::string_view text) {
    // Empty text counts as blank too.
    return text.find_first_not_of(" \t\r\n") == npos;
}

namespace {

// Walks the siblings in order and recurses into each element between its ELEMENT and END events,
// giving a flat list in document order; an element without children has its END right behind it,
// which lets callers step past an entry with two events.
void CollectEvents(const xmlNode* node, std::vector<xml_event_stu>* events) {
    for (; node != nullptr; node = node->next) {
        xml_event_stu event;
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                event.kind = XML_EVENT_ELEMENT;
                event.name = QualifiedName(node->name, node->ns);
                event.line = static_cast<size_t>(std::max(0L, xmlGetLineNo(node)));
                // Namespace declarations are listed as xmlns attributes first, so a changed
                // declaration shows up when two files are compared.
                for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
                    event.attributes.emplace_back(
                        ns->prefix != nullptr ? "xmlns:" + XmlText(ns->prefix) : "xmlns",
                        XmlText(ns->href));
                }
                for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                     attribute = attribute->next) {
                    // With inLine set, entity references in the value are substituted; the buffer
                    // belongs to the caller and is freed once copied.
                    xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
                    event.attributes.emplace_back(QualifiedName(attribute->name, attribute->ns),
                                                  XmlText(value));
                    xmlFree(value);
                }
                const size_t line = event.line;
                events->push_back(std::move(event));
                CollectEvents(node->children, events);
                xml_event_stu end;
                end.kind = XML_EVENT_END;
                end.line = line;
                events->push_back(std::move(end));
                continue;
            }
            case XML_TEXT_NODE:
                event.kind = XML_EVENT_TEXT;
                break;
            case XML_ENTITY_REF_NODE:
                // An entity reference keeps its name, which also stops the blank test below from
                // dropping it when its content is empty.
                event.kind = XML_EVENT_TEXT;
                event.name = XmlText(node->name);
                break;
            case XML_CDATA_SECTION_NODE:
                event.kind = XML_EVENT_CDATA;
                break;
            case XML_COMMENT_NODE:
                event.kind = XML_EVENT_COMMENT;
                break;
            case XML_PI_NODE:
                event.kind = XML_EVENT_PI;
                event.name = XmlText(node->name);
                break;
            // Other node types, such as the document type declaration, give no event.
            default:
                continue;
        }
        event.text = XmlText(node->content);
        if (event.kind == XML_EVENT_TEXT && event.name.empty() && IsBlankText(event.text)) {
            continue;  // indentation and line ends
        }
        event.line = FirstLine(node, event.text);
        events->push_back(std::move(event));
    }
}

}  // namespace

xml_context_ptr StreamXml(std::string_view content, const xmlSAXHandler& handler, void* state,
                          int options) {
    InitXmlLibrary();
    if (content.size() > static_cast<size_t>(INT_MAX)) {
        return nullptr;
    }
    xml_context_ptr context(
        xmlCreateMemoryParserCtxt(content.data(), static_cast<int>(content.size())));
    if (!context) {
        return nullptr;
    }
    // The magic value makes libxml2 treat the handler as SAX2, so startElementNs is called;
    // _private carries the caller's state to the callbacks.
    std::memcpy(context->sax, &handler, sizeof(handler));
    context->sax->initialized = XML_SAX2_MAGIC;
    context->_private = state;
    xmlCtxtUseOptions(context.get(), options);
    xmlParseDocument(context.get());
    // Any tree the parse built is freed here; the caller only needs the context, for wellFormed
    // and the errors.
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    return context;
}

std::vector<xml_event_stu> EventsOf(const xmlDoc* doc) {
    std::vector<xml_event_stu> events;
    // Starting at the document's children leaves the XML declaration out, while top-level comments
    // and processing instructions are kept.
    CollectEvents(doc->children, &events);
    return events;
}

bool IsEntry(const xml_event_stu& event) {
    // Matches on the element name only; its attributes are not looked at.
    return event.kind == XML_EVENT_ELEMENT && event.name == kEntryElementName;
}

const std::string* Attribute(const xml_event_stu& event, std::string_view name) {
    // The first attribute of that name wins; the pointer lives as long as the event and its
    // attribute list stay unchanged, and nullptr means absent.
    for (const auto& attribute : event.attributes) {
        if (attribute.first == name) {
            return &attribute.second;
        }
    }
    return nullptr;
}

}  // namespace plindar
