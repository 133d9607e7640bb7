// Configuration files read with libxml2 and compared with what the line rules see.
#include "content/config_xml_check.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "content/config_xml.h"
#include "content/config_xml_entries.h"
#include "content/config_xml_parse.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

constexpr size_t npos = std::string_view::npos;

// The reading for positions. The bytes are known to be UTF-8 by then (or ASCII under
// another declared name), so the declaration is ignored and libxml2 counts positions
// in the file's own bytes rather than in a converted copy.
constexpr int kPositionOptions = kXmlReadOptions | XML_PARSE_IGNORE_ENC;

// Declared encodings whose bytes are the file's bytes as the rules handle them.
constexpr std::string_view kUtf8Names[] = {"UTF-8", "UTF8"};
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr std::string_view kUtf16BigEndianBom = "\xFE\xFF";
constexpr std::string_view kUtf16LittleEndianBom = "\xFF\xFE";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kEntryPrefix = "Value";  // an unprefixed element of this name

// Operator texts; the tokens are filled in after translation.
constexpr char kNotWellFormedText[] =
    "{file} line {line}: the file is not well-formed XML ({reason})";
constexpr char kNotUtf8Text[] =
    "{file}: the file is UTF-16 or holds zero bytes; save it as UTF-8 first";
constexpr char kEncodingText[] =
    "{file} line {line}: the file is declared as {encoding} and holds characters other than "
    "ASCII; save it as UTF-8 first";
constexpr char kLoneCrText[] =
    "{file} line {line}: a line ends with a carriage return alone; save the file with LF or "
    "CR LF line ends";
constexpr char kHiddenEntryText[] =
    "{file} line {line}: a comment, CDATA section or processing instruction holds {text}, "
    "which the personalisation would take for a live entry or section";
constexpr char kEntitiesText[] =
    "{file}: the file declares entities; the personalisation cannot read entries through them";
constexpr char kEntryOverLinesText[] =
    "{file} line {line}: the entry {entry} is written over more than one line; write each "
    "entry on a line of its own";
constexpr char kEntrySharesLineText[] =
    "{file} line {line}: the entry {entry} shares its line with other markup; write each "
    "entry on a line of its own";
constexpr char kEntryBesideTextText[] =
    "{file} line {line}: stray text touches the entry {entry}; rewriting the entry's line would "
    "change that text, so remove it";
// The form goes in after translation: a language file key cannot hold its '='.
constexpr char kEntryFormText[] =
    "{file} line {line}: the entry {entry} is not written as {form}, the only form the "
    "personalisation reads";
constexpr std::string_view kEntryFormPattern = "<Value Name=\"{entry}\" Value=\"...\"/>";
constexpr char kPositionsLostText[] =
    "{file}: the positions of the entries could not be read; the file cannot be personalised";

constexpr std::string_view kEncodingToken = "{encoding}";
constexpr std::string_view kTextToken = "{text}";
constexpr std::string_view kFormToken = "{form}";

bool IsRuleEntry(const std::string* name) {
    return name != nullptr && std::find(std::begin(kLineRuleEntries), std::end(kLineRuleEntries),
                                        *name) != std::end(kLineRuleEntries);
}

size_t LineAt(std::string_view content, size_t offset) {
    return 1 + static_cast<size_t>(std::count(content.begin(), content.begin() + offset, '\n'));
}

// ---------------------------------------------------------------- encoding and line ends

config_xml_check_stu CheckBytes(std::string_view content, const std::string& path,
                                const std::string& declared) {
    if (content.starts_with(kUtf16BigEndianBom) || content.starts_with(kUtf16LittleEndianBom) ||
        content.find('\0') != npos) {
        return ConfigXmlProblem(kNotUtf8Text, path, 0);
    }
    std::string upper = declared;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool utf8 = declared.empty() || std::find(std::begin(kUtf8Names), std::end(kUtf8Names),
                                                    upper) != std::end(kUtf8Names);
    if (!utf8) {
        auto non_ascii = std::find_if(content.begin(), content.end(), [](char c) {
            return static_cast<unsigned char>(c) >= kFirstNonAscii;
        });
        if (non_ascii != content.end()) {
            return ConfigXmlProblem(
                kEncodingText, path,
                LineAt(content, static_cast<size_t>(non_ascii - content.begin())),
                {{kEncodingToken, declared}});
        }
    }
    for (size_t at = content.find('\r'); at != npos; at = content.find('\r', at + 1)) {
        if (at + 1 == content.size() || content[at + 1] != '\n') {
            return ConfigXmlProblem(kLoneCrText, path, LineAt(content, at));
        }
    }
    config_xml_check_stu fine;
    fine.ok = true;
    return fine;
}

// ---------------------------------------------------------------- entry positions

struct entry_span_stu {
    size_t begin = 0;  // the '<' of the start tag
    size_t end = 0;    // just behind its '>'
};

// Where the file holds text that is no markup the rules may act on: comments, CDATA
// sections and processing instructions.
struct hidden_span_stu {
    size_t begin = 0;
    size_t end = 0;
    bool comment = false;
};

struct position_state_stu {
    std::string_view content;
    std::vector<entry_span_stu> spans;
    std::vector<hidden_span_stu> hidden;
    // Where the last reported markup ended: only character data (which holds no '<')
    // and end tags lie between it and the next markup.
    size_t after_markup = 0;
    bool lost = false;
};

position_state_stu* StateOf(void* user, size_t* consumed) {
    auto* context = static_cast<xmlParserCtxt*>(user);
    auto* state = static_cast<position_state_stu*>(context->_private);
    const long at = xmlByteConsumed(context);
    if (at <= 0 || static_cast<size_t>(at) > state->content.size()) {
        state->lost = true;
        return nullptr;
    }
    *consumed = static_cast<size_t>(at);
    return state;
}

// Called behind the attributes of each start tag, before its '/>' or '>'. No
// attribute value may hold a '<', so the last one before here opens the tag.
void OnStartElement(void* user, const xmlChar* local_name, const xmlChar* prefix,
                    const xmlChar* /*uri*/, int /*namespaces*/, const xmlChar** /*ns*/,
                    int /*attribute_count*/, int /*defaulted*/, const xmlChar** /*attributes*/) {
    size_t at = 0;
    position_state_stu* state = StateOf(user, &at);
    if (state == nullptr) {
        return;
    }
    state->after_markup = at;
    if (prefix != nullptr || XmlText(local_name) != kEntryPrefix) {
        return;
    }
    const size_t begin = at == 0 ? npos : state->content.rfind('<', at - 1);
    entry_span_stu span;
    if (begin == npos || at >= state->content.size()) {
        state->lost = true;
        return;
    }
    span.begin = begin;
    if (state->content.substr(at).starts_with("/>")) {
        span.end = at + 2;
    } else if (state->content[at] == '>') {
        span.end = at + 1;
    } else {
        state->lost = true;
        return;
    }
    state->spans.push_back(span);
}

// Called once the whole construct opened by `opener` has been read.
void RecordHidden(void* user, std::string_view opener, bool comment) {
    size_t at = 0;
    position_state_stu* state = StateOf(user, &at);
    if (state == nullptr) {
        return;
    }
    const size_t begin = state->content.find(opener, state->after_markup);
    if (begin == npos || begin >= at) {
        state->lost = true;
        return;
    }
    state->hidden.push_back({begin, at, comment});
    state->after_markup = at;
}

void OnComment(void* user, const xmlChar* /*text*/) {
    RecordHidden(user, "<!--", true);
}
void OnCdata(void* user, const xmlChar* /*text*/, int /*length*/) {
    RecordHidden(user, "<![CDATA[", false);
}
void OnProcessingInstruction(void* user, const xmlChar* /*target*/, const xmlChar* /*data*/) {
    RecordHidden(user, "<?", false);
}

// Where each entry element starts and ends in the file's bytes, in document order,
// and where its comments, CDATA sections and processing instructions lie.
bool ScanPositions(std::string_view content, position_state_stu* state) {
    state->content = content;
    // The XML declaration looks like a processing instruction but is reported as
    // none, so the search for the first one starts behind it.
    const size_t declaration = content.find("<?xml");
    if (declaration != npos && declaration <= kUtf8Bom.size()) {
        const size_t end = content.find("?>", declaration);
        state->after_markup = end == npos ? 0 : end + 2;
    }
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof(handler));
    handler.startElementNs = &OnStartElement;
    handler.comment = &OnComment;
    handler.cdataBlock = &OnCdata;
    handler.processingInstruction = &OnProcessingInstruction;
    xml_context_ptr context = StreamXml(content, handler, state, kPositionOptions);
    return context && context->wellFormed && !state->lost;
}

// The file with every comment, CDATA section and processing instruction blanked out,
// its line ends kept, so the rules see the lines the parser sees as markup.
std::string WithoutHiddenText(std::string_view content, const std::vector<hidden_span_stu>& hidden,
                              bool comments_only = false) {
    std::string blanked(content);
    for (const hidden_span_stu& span : hidden) {
        if (comments_only && !span.comment) {
            continue;
        }
        for (size_t at = span.begin; at < span.end; ++at) {
            if (blanked[at] != '\n' && blanked[at] != '\r') {
                blanked[at] = ' ';
            }
        }
    }
    return blanked;
}

// What the rules take from a file: the template and, for a record no file value can
// equal, every line they give a value.
struct rule_outcome_stu {
    bool read = false;
    custom_value_stu templ{};
    std::vector<std::tuple<size_t, std::string, std::string>> written;
};

template <size_t N>
void SetProbe(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A record whose every field holds a text of its own that no entry can already hold
// (a control character cannot stand in an XML attribute), so every line a rule
// matches is listed, with the field it takes.
custom_value_stu ProbeRecord() {
    const std::string mark = "\x01";
    custom_value_stu probe;
    std::memset(&probe, 0, sizeof(probe));
    for (int k = 0; k < kMaxWanEntries; ++k) {
        const std::string n = std::to_string(k);
        SetProbe(probe.vid[k], mark + "vid" + n);
        SetProbe(probe.pppUser[k], mark + "user" + n);
        SetProbe(probe.pppPassword[k], mark + "password" + n);
    }
    probe.wanCount = kMaxWanEntries;
    SetProbe(probe.ssid_5g, mark + "ssid5");
    SetProbe(probe.wlanPsk_5g, mark + "key5");
    SetProbe(probe.ssid_2_4g, mark + "ssid2");
    SetProbe(probe.wlanPsk_2_4g, mark + "key2");
    SetProbe(probe.loid, mark + "loid");
    SetProbe(probe.loidPassword, mark + "loidpw");
    SetProbe(probe.loginPassword, mark + "login");
    SetProbe(probe.ploamPassword, mark + "ploam");
    return probe;
}

rule_outcome_stu RuleOutcome(std::string_view content) {
    rule_outcome_stu outcome;
    std::string ignored;
    outcome.read = ParseTemplateText(content, &outcome.templ, &ignored);
    custom_value_stu probe = ProbeRecord();
    probe.dualBand = outcome.templ.dualBand;
    std::vector<xml_assignment_stu> assignments;
    RewriteXmlText(outcome.templ.dualBand, probe, AllColumnsCarried(), content, &assignments);
    for (const xml_assignment_stu& assignment : assignments) {
        outcome.written.emplace_back(assignment.line, assignment.entry, assignment.value);
    }
    return outcome;
}

bool SameOutcome(const rule_outcome_stu& a, const rule_outcome_stu& b) {
    return a.read == b.read && std::memcmp(&a.templ, &b.templ, sizeof(a.templ)) == 0 &&
           a.written == b.written;
}

// Text in a comment, CDATA section or processing instruction must not change what
// the rules do; text that does not (a closing comment naming its table) may stay.
config_xml_check_stu CheckHiddenText(std::string_view content, const std::string& path,
                                     const std::vector<hidden_span_stu>& hidden) {
    config_xml_check_stu fine;
    fine.ok = true;
    if (hidden.empty() ||
        SameOutcome(RuleOutcome(content), RuleOutcome(WithoutHiddenText(content, hidden)))) {
        return fine;
    }
    for (const hidden_span_stu& span : hidden) {
        std::string_view text = content.substr(span.begin, span.end - span.begin);
        for (std::string_view marker : kLineRuleMarkers) {
            if (const size_t at = text.find(marker); at != npos) {
                return ConfigXmlProblem(kHiddenEntryText, path, LineAt(content, span.begin + at),
                                        {{kTextToken, "\"" + std::string(marker) + "\""}});
            }
        }
        for (std::string_view entry : kLineRuleEntries) {
            const std::string opening = std::string(kEntryOpen) + std::string(entry);
            if (const size_t at = text.find(opening); at != npos) {
                return ConfigXmlProblem(kHiddenEntryText, path, LineAt(content, span.begin + at),
                                        {{kTextToken, "\"" + opening + "\""}});
            }
        }
    }
    return ConfigXmlProblem(kHiddenEntryText, path, LineAt(content, hidden.front().begin),
                            {{kTextToken, std::string()}});
}

std::string_view LineAround(std::string_view content, size_t begin, size_t end,
                            std::string_view* before, std::string_view* after) {
    const size_t previous_break = begin == 0 ? npos : content.rfind('\n', begin - 1);
    const size_t line_start = previous_break == npos ? 0 : previous_break + 1;
    size_t line_end = content.find('\n', end);
    if (line_end == npos) {
        line_end = content.size();
    }
    std::string_view line = content.substr(line_start, line_end - line_start);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    *before = content.substr(line_start, begin - line_start);
    *after = end <= line_start + line.size() ? content.substr(end, line_start + line.size() - end)
                                             : std::string_view();
    return line;
}

bool IsBlankRun(std::string_view text) {
    return text.find_first_not_of(kBlanks) == npos;
}

// The entry as the rules read it: the one form, the parser's value.
bool WrittenAsRulesRead(std::string_view raw, const std::string& name, const std::string& value) {
    const std::string opening = std::string(kEntryOpen) + name + std::string(kTemplateTail);
    if (!raw.starts_with(opening) || !raw.ends_with(kValueClose) ||
        raw.size() < opening.size() + kValueClose.size()) {
        return false;
    }
    std::string_view written =
        raw.substr(opening.size(), raw.size() - opening.size() - kValueClose.size());
    return written.find('"') == npos && UnescapeXmlValue(written) == value;
}

// True when character data touches the entry at events[at] (itself and its end), with
// only comments between. The rewrite puts its own indentation in place of the line's
// and drops the rest of the line, so such text would reach the device changed; blank
// text between elements configures nothing and is not in the events.
bool TouchesText(const std::vector<xml_event_stu>& events, size_t at) {
    auto is_text = [](const xml_event_stu& event) { return event.kind == XML_EVENT_TEXT; };
    auto is_comment = [](const xml_event_stu& event) { return event.kind == XML_EVENT_COMMENT; };
    size_t before = at;
    while (before > 0 && is_comment(events[before - 1])) {
        --before;
    }
    if (before > 0 && is_text(events[before - 1])) {
        return true;
    }
    size_t after = at + 2;  // past the entry's own end
    while (after < events.size() && is_comment(events[after])) {
        ++after;
    }
    return after < events.size() && is_text(events[after]);
}

config_xml_check_stu CheckEntries(std::string_view content, const std::string& path,
                                  const std::vector<xml_event_stu>& events,
                                  std::vector<size_t>* entry_lines) {
    position_state_stu positions;
    const bool read = ScanPositions(content, &positions);
    const std::vector<entry_span_stu>& spans = positions.spans;
    std::vector<size_t> entries;  // indexes into events
    for (size_t at = 0; at < events.size(); ++at) {
        if (IsEntry(events[at])) {
            entries.push_back(at);
        }
    }
    if (!read || spans.size() != entries.size()) {
        return ConfigXmlProblem(kPositionsLostText, path, 0);
    }
    if (config_xml_check_stu hidden = CheckHiddenText(content, path, positions.hidden);
        !hidden.ok) {
        return hidden;
    }
    const std::string without_comments = WithoutHiddenText(content, positions.hidden, true);
    size_t line = 1;
    size_t counted_to = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        const entry_span_stu& span = spans[k];
        line += static_cast<size_t>(
            std::count(content.begin() + counted_to, content.begin() + span.begin, '\n'));
        counted_to = span.begin;
        entry_lines->push_back(line);
        const xml_event_stu& event = events[entries[k]];
        const std::string* name = Attribute(event, kEntryNameAttribute);
        if (!IsRuleEntry(name)) {
            continue;
        }
        const std::string* value = Attribute(event, kEntryValueAttribute);
        std::string_view raw = content.substr(span.begin, span.end - span.begin);
        const token_value entry{kEntryToken, *name};
        if (raw.find_first_of("\r\n") != npos) {
            return ConfigXmlProblem(kEntryOverLinesText, path, line, {entry});
        }
        if (value == nullptr || !WrittenAsRulesRead(raw, *name, *value)) {
            return ConfigXmlProblem(kEntryFormText, path, line,
                                    {{kFormToken, kEntryFormPattern}, entry});
        }
        // A comment beside the entry may stay: the rewrite drops it with the rest of
        // the line, and a comment configures nothing.
        std::string_view before;
        std::string_view after;
        LineAround(without_comments, span.begin, span.end, &before, &after);
        if (!IsBlankRun(before) || !IsBlankRun(after)) {
            return ConfigXmlProblem(kEntrySharesLineText, path, line, {entry});
        }
        if (TouchesText(events, entries[k])) {
            return ConfigXmlProblem(kEntryBesideTextText, path, line, {entry});
        }
    }
    config_xml_check_stu fine;
    fine.ok = true;
    return fine;
}

bool DeclaresEntities(const xmlDoc* doc) {
    return (doc->intSubset != nullptr && doc->intSubset->entities != nullptr) ||
           (doc->extSubset != nullptr && doc->extSubset->entities != nullptr);
}

}  // namespace

config_xml_reading_stu ReadConfigXml(std::string_view content, const std::string& path,
                                     ConfigXmlUse use) {
    config_xml_reading_stu reading;
    xml_parse_failure_stu failure;
    xml_doc_ptr doc = ParseXmlDocument(content, &failure);
    if (!doc) {
        reading.check = ConfigXmlProblem(kNotWellFormedText, path, failure.line,
                                         {{kReasonToken, failure.reason}});
        return reading;
    }
    reading.events = EventsOf(doc.get());
    if (use == CONFIG_XML_LINE_RULES) {
        const std::string declared = XmlText(doc->encoding);
        config_xml_check_stu check = CheckBytes(content, path, declared);
        if (check.ok && DeclaresEntities(doc.get())) {
            check = ConfigXmlProblem(kEntitiesText, path, 0);
        }
        if (check.ok) {
            check = CheckEntries(content, path, reading.events, &reading.entry_lines);
        }
        if (!check.ok) {
            reading.check = std::move(check);
            return reading;
        }
    }
    reading.check.ok = true;
    return reading;
}

}  // namespace plindar
