// Each per-device configuration file parsed again and compared, node by node as the
// parser reads it, with the chosen file it was written from.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "content/config_xml_check.h"
#include "content/config_xml_entries.h"
#include "content/config_xml_parse.h"

namespace plindar {

namespace {

constexpr char kWrittenNotWellFormedText[] =
    "{file} line {line}: the file written for the device is not well-formed XML ({reason}); "
    "it was not sent";
constexpr char kWrittenStructureText[] =
    "{file} line {line}: the file written for the device differs from the chosen file "
    "outside the personalised entries; it was not sent";
constexpr char kWrittenValueText[] =
    "{file} line {line}: the entry {entry} does not hold the value meant for this device; the "
    "file was not sent";

// Attribute values come decoded only when references are replaced; the written file
// declares no entities (the chosen one may not), so nothing is fetched or expanded.
constexpr int kVerifyOptions = kXmlReadOptions | XML_PARSE_NOENT;
constexpr std::string_view kNamespaceAttribute = "xmlns";
constexpr int kSaxAttributeFields = 5;  // local name, prefix, URI, value, value end
constexpr int kSaxNamespaceFields = 2;  // prefix, URI

enum Mismatch {
    MATCHED,
    STRUCTURE_DIFFERS,
    VALUE_DIFFERS,
};

// Compares the written file's nodes, as the parser reports them, with the chosen
// file's events, without building a tree: a run writes hundreds of files.
struct verify_state_stu {
    xmlParserCtxt* context = nullptr;
    const std::vector<xml_event_stu>* source = nullptr;
    // Per entry element of the chosen file, in document order: what the rewrite set
    // in it, or null.
    std::vector<const xml_assignment_stu*> assigned;
    size_t next = 0;   // the next source event to match
    size_t entry = 0;  // entry elements matched so far
    std::string text;  // character data since the last node
    Mismatch mismatch = MATCHED;
    size_t line = 0;
    std::string entry_name;
};

verify_state_stu* StateOf(void* user) {
    auto* context = static_cast<xmlParserCtxt*>(user);
    auto* state = static_cast<verify_state_stu*>(context->_private);
    state->context = context;
    return state;
}

void Stop(verify_state_stu* state, Mismatch mismatch) {
    if (state->mismatch == MATCHED) {
        state->mismatch = mismatch;
        state->line = state->context->input != nullptr
                          ? static_cast<size_t>(std::max(0, state->context->input->line))
                          : 0;
    }
    xmlStopParser(state->context);
}

// The next source event that configures the device: comments are passed over, as a
// rewritten line may lose one.
const xml_event_stu* NextSource(verify_state_stu* state) {
    const std::vector<xml_event_stu>& events = *state->source;
    while (state->next < events.size() && events[state->next].kind == XML_EVENT_COMMENT) {
        ++state->next;
    }
    return state->next < events.size() ? &events[state->next++] : nullptr;
}

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view()
                           : std::string_view(reinterpret_cast<const char*>(text));
}

bool SameQualifiedName(const std::string& expected, const xmlChar* prefix, const xmlChar* name) {
    if (prefix == nullptr) {
        return expected == View(name);
    }
    const std::string_view p = View(prefix);
    const std::string_view n = View(name);
    return expected.size() == p.size() + 1 + n.size() && expected.starts_with(p) &&
           expected[p.size()] == ':' && std::string_view(expected).substr(p.size() + 1) == n;
}

void FlushText(verify_state_stu* state) {
    if (state->text.empty()) {
        return;
    }
    const bool blank = IsBlankText(state->text);
    if (!blank) {
        const xml_event_stu* expected = NextSource(state);
        if (expected == nullptr || expected->kind != XML_EVENT_TEXT || !expected->name.empty() ||
            expected->text != state->text) {
            state->text.clear();
            Stop(state, STRUCTURE_DIFFERS);
            return;
        }
    }
    state->text.clear();
}

void OnCharacters(void* user, const xmlChar* text, int length) {
    verify_state_stu* state = StateOf(user);
    if (state->mismatch == MATCHED && length > 0) {
        state->text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }
}

bool SameNamespaces(const xml_event_stu& expected, size_t* at, int count, const xmlChar** pairs) {
    for (int i = 0; i < count; ++i, ++*at) {
        if (*at >= expected.attributes.size()) {
            return false;
        }
        const auto& [name, value] = expected.attributes[*at];
        const xmlChar* prefix = pairs[i * kSaxNamespaceFields];
        const std::string_view uri = View(pairs[i * kSaxNamespaceFields + 1]);
        const bool named =
            prefix == nullptr
                ? name == kNamespaceAttribute
                : name.size() == kNamespaceAttribute.size() + 1 + View(prefix).size() &&
                      name.starts_with(kNamespaceAttribute) &&
                      name[kNamespaceAttribute.size()] == ':' && name.ends_with(View(prefix));
        if (!named || value != uri) {
            return false;
        }
    }
    return true;
}

// The attributes match the source's, the entry's value replaced by what the rewrite
// set in it when it set one.
bool SameAttributes(const xml_event_stu& expected, size_t at, int count, const xmlChar** fields,
                    const xml_assignment_stu* assignment) {
    if (expected.attributes.size() != at + static_cast<size_t>(count)) {
        return false;
    }
    for (int i = 0; i < count; ++i, ++at) {
        const xmlChar** field = fields + i * kSaxAttributeFields;
        const auto& [name, value] = expected.attributes[at];
        if (!SameQualifiedName(name, field[1], field[0])) {
            return false;
        }
        const std::string_view written(reinterpret_cast<const char*>(field[3]),
                                       static_cast<size_t>(field[4] - field[3]));
        const bool set =
            assignment != nullptr && field[1] == nullptr && View(field[0]) == kEntryValueAttribute;
        if (written != (set ? std::string_view(assignment->value) : std::string_view(value))) {
            return false;
        }
    }
    return true;
}

void OnStartElement(void* user, const xmlChar* local_name, const xmlChar* prefix,
                    const xmlChar* /*uri*/, int namespace_count, const xmlChar** namespaces,
                    int attribute_count, int /*defaulted*/, const xmlChar** attributes) {
    verify_state_stu* state = StateOf(user);
    FlushText(state);
    if (state->mismatch != MATCHED) {
        return;
    }
    const xml_event_stu* expected = NextSource(state);
    if (expected == nullptr || expected->kind != XML_EVENT_ELEMENT ||
        !SameQualifiedName(expected->name, prefix, local_name)) {
        Stop(state, STRUCTURE_DIFFERS);
        return;
    }
    const xml_assignment_stu* assignment = nullptr;
    if (IsEntry(*expected)) {
        const size_t k = state->entry++;
        assignment = k < state->assigned.size() ? state->assigned[k] : nullptr;
    }
    size_t at = 0;
    const bool same = SameNamespaces(*expected, &at, namespace_count, namespaces) &&
                      SameAttributes(*expected, at, attribute_count, attributes, assignment);
    if (!same) {
        const std::string* name = Attribute(*expected, kEntryNameAttribute);
        if (assignment != nullptr && name != nullptr && *name == assignment->entry) {
            state->entry_name = assignment->entry;
            Stop(state, VALUE_DIFFERS);
        } else {
            Stop(state, STRUCTURE_DIFFERS);
        }
    }
}

void OnEndElement(void* user, const xmlChar* /*local_name*/, const xmlChar* /*prefix*/,
                  const xmlChar* /*uri*/) {
    verify_state_stu* state = StateOf(user);
    FlushText(state);
    if (state->mismatch != MATCHED) {
        return;
    }
    const xml_event_stu* expected = NextSource(state);
    if (expected == nullptr || expected->kind != XML_EVENT_END) {
        Stop(state, STRUCTURE_DIFFERS);
    }
}

void OnCdata(void* user, const xmlChar* text, int length) {
    verify_state_stu* state = StateOf(user);
    FlushText(state);
    if (state->mismatch != MATCHED) {
        return;
    }
    const xml_event_stu* expected = NextSource(state);
    if (expected == nullptr || expected->kind != XML_EVENT_CDATA ||
        expected->text != std::string_view(reinterpret_cast<const char*>(text),
                                           static_cast<size_t>(std::max(0, length)))) {
        Stop(state, STRUCTURE_DIFFERS);
    }
}

void OnProcessingInstruction(void* user, const xmlChar* target, const xmlChar* data) {
    verify_state_stu* state = StateOf(user);
    FlushText(state);
    if (state->mismatch != MATCHED) {
        return;
    }
    const xml_event_stu* expected = NextSource(state);
    if (expected == nullptr || expected->kind != XML_EVENT_PI || expected->name != View(target) ||
        expected->text != View(data)) {
        Stop(state, STRUCTURE_DIFFERS);
    }
}

// A comment ends a run of character data, as it ends a text node in the chosen
// file's tree; the comment itself configures nothing.
void OnComment(void* user, const xmlChar* /*text*/) {
    FlushText(StateOf(user));
}

// An entity the written file leaves unexpanded is not in the chosen one.
void OnReference(void* user, const xmlChar* /*name*/) {
    verify_state_stu* state = StateOf(user);
    FlushText(state);
    Stop(state, STRUCTURE_DIFFERS);
}

void OnEndDocument(void* user) {
    FlushText(StateOf(user));
}

}  // namespace

config_xml_check_stu VerifyDeviceXml(const config_xml_reading_stu& source, std::string_view written,
                                     const std::string& written_path,
                                     const std::vector<xml_assignment_stu>& assignments) {
    InitXmlLibrary();
    verify_state_stu state;
    state.source = &source.events;
    // Each assignment belongs to the entry that starts on its line.
    state.assigned.assign(source.entry_lines.size(), nullptr);
    for (const xml_assignment_stu& assignment : assignments) {
        auto at =
            std::lower_bound(source.entry_lines.begin(), source.entry_lines.end(), assignment.line);
        if (at == source.entry_lines.end() || *at != assignment.line ||
            (at + 1 != source.entry_lines.end() && *(at + 1) == assignment.line)) {
            return ConfigXmlProblem(kWrittenStructureText, written_path, assignment.line);
        }
        state.assigned[static_cast<size_t>(at - source.entry_lines.begin())] = &assignment;
    }
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof(handler));
    handler.startElementNs = &OnStartElement;
    handler.endElementNs = &OnEndElement;
    handler.characters = &OnCharacters;
    handler.ignorableWhitespace = &OnCharacters;
    handler.cdataBlock = &OnCdata;
    handler.processingInstruction = &OnProcessingInstruction;
    handler.comment = &OnComment;
    handler.reference = &OnReference;
    handler.endDocument = &OnEndDocument;
    xml_context_ptr context = StreamXml(written, handler, &state, kVerifyOptions);
    if (!context) {
        return ConfigXmlProblem(kWrittenStructureText, written_path, 0);
    }

    if (state.mismatch == VALUE_DIFFERS) {
        return ConfigXmlProblem(kWrittenValueText, written_path, state.line,
                                {{kEntryToken, state.entry_name}});
    }
    if (state.mismatch == STRUCTURE_DIFFERS) {
        return ConfigXmlProblem(kWrittenStructureText, written_path, state.line);
    }
    if (!context->wellFormed) {
        const xml_parse_failure_stu failure = XmlFailureOf(context.get());
        return ConfigXmlProblem(kWrittenNotWellFormedText, written_path, failure.line,
                                {{kReasonToken, failure.reason}});
    }
    // Nothing of the chosen file may be missing at the end.
    if (NextSource(&state) != nullptr) {
        return ConfigXmlProblem(
            kWrittenStructureText, written_path,
            static_cast<size_t>(std::max(0, context->input != nullptr ? context->input->line : 0)));
    }
    config_xml_check_stu fine;
    fine.ok = true;
    return fine;
}

}  // namespace plindar
