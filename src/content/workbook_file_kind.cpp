// Workbook file kinds told from their first bytes and, for OLE2 containers, from
// the names of their streams.
#include "content/workbook_file_kind.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>

#include "content/glib_messages.h"

namespace plindar {
namespace {

// Enough of the start to find the first entries of a ZIP archive and the first
// tags of a markup file.
constexpr size_t kSniffBytes = 64 * 1024;
// Text is judged on this much, so a long file costs no more than a short one.
constexpr size_t kTextSniffBytes = 4096;

constexpr std::string_view kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kZipSignature("PK\x03\x04", 4);
constexpr std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);
constexpr std::string_view kUtf16LeBom("\xFF\xFE", 2);
constexpr std::string_view kUtf16BeBom("\xFE\xFF", 2);
constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kXlsxPart = "xl/";

struct kind_text_stu {
    WorkbookFileKind kind;
    const char* text;
};
constexpr kind_text_stu kKindTexts[] = {
    {WORKBOOK_FILE_XLS, "an Excel 97-2003 workbook"},
    {WORKBOOK_FILE_UNREADABLE, "a file that cannot be read"},
    {WORKBOOK_FILE_EMPTY, "an empty file"},
    {WORKBOOK_FILE_XLSX, "an Excel 2007 or later workbook (.xlsx)"},
    {WORKBOOK_FILE_ODS, "an OpenDocument spreadsheet (.ods)"},
    {WORKBOOK_FILE_ZIP, "a ZIP archive"},
    {WORKBOOK_FILE_HTML, "a web page (HTML)"},
    {WORKBOOK_FILE_XML, "an XML file"},
    {WORKBOOK_FILE_TEXT, "a text or CSV file"},
    {WORKBOOK_FILE_WORD, "a Word document"},
    {WORKBOOK_FILE_EXCEL95, "an Excel 5.0/95 workbook"},
    {WORKBOOK_FILE_OLE2_OTHER, "an Office file without a workbook"},
    {WORKBOOK_FILE_UNKNOWN, "a file of an unknown kind"},
};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Text without control characters other than tabs, line ends and form feeds; a
// UTF-16 byte order mark marks the text that spreadsheets save as "Unicode text".
bool LooksLikeText(std::string_view start) {
    if (start.starts_with(kUtf16LeBom) || start.starts_with(kUtf16BeBom)) {
        return true;
    }
    start = start.substr(0, kTextSniffBytes);
    return std::none_of(start.begin(), start.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
    });
}

WorkbookFileKind MarkupKind(std::string_view start) {
    std::string head = Lower(start.substr(0, kTextSniffBytes));
    const size_t first = head.find_first_not_of(" \t\r\n");
    head.erase(0, first == std::string::npos ? head.size() : first);
    if (head.starts_with("<!doctype html") || head.starts_with("<html") ||
        head.find("<table") != std::string::npos) {
        return WORKBOOK_FILE_HTML;
    }
    if (head.starts_with("<?xml")) {
        return head.find("<html") != std::string::npos ? WORKBOOK_FILE_HTML : WORKBOOK_FILE_XML;
    }
    return WORKBOOK_FILE_TEXT;
}

// The kind of an OLE2 container by its streams. One that cannot be opened is
// left to the workbook reader, which says what is damaged.
WorkbookFileKind Ole2Kind(const std::string& path) {
    RouteGlibMessagesToDiagnosticLog();
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
    if (input == nullptr) {
        g_clear_error(&error);
        return WORKBOOK_FILE_XLS;
    }
    GsfInfile* container = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (container == nullptr) {
        g_clear_error(&error);
        return WORKBOOK_FILE_XLS;
    }
    bool workbook = false;
    bool word = false;
    bool old_book = false;
    const int children = gsf_infile_num_children(container);
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(container, i);
        if (name == nullptr) {
            continue;
        }
        workbook = workbook || g_ascii_strcasecmp(name, "Workbook") == 0;
        word = word || g_ascii_strcasecmp(name, "WordDocument") == 0;
        old_book = old_book || g_ascii_strcasecmp(name, "Book") == 0;
    }
    g_object_unref(container);
    if (workbook) {
        return WORKBOOK_FILE_XLS;
    }
    if (old_book) {
        return WORKBOOK_FILE_EXCEL95;
    }
    return word ? WORKBOOK_FILE_WORD : WORKBOOK_FILE_OLE2_OTHER;
}

}  // namespace

WorkbookFileKind SniffWorkbookFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return WORKBOOK_FILE_UNREADABLE;
    }
    std::string start(kSniffBytes, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (start.empty()) {
        return in.bad() ? WORKBOOK_FILE_UNREADABLE : WORKBOOK_FILE_EMPTY;
    }
    if (start.starts_with(kOle2Signature)) {
        return Ole2Kind(path);
    }
    if (start.starts_with(kZipSignature)) {
        if (start.find(kOdsMimeType) != std::string::npos) {
            return WORKBOOK_FILE_ODS;
        }
        return start.find(kXlsxPart) != std::string::npos ? WORKBOOK_FILE_XLSX : WORKBOOK_FILE_ZIP;
    }
    std::string_view text(start);
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    if (LooksLikeText(text)) {
        return MarkupKind(text);
    }
    return WORKBOOK_FILE_UNKNOWN;
}

const char* WorkbookFileKindText(WorkbookFileKind kind) {
    for (const kind_text_stu& entry : kKindTexts) {
        if (entry.kind == kind) {
            return entry.text;
        }
    }
    return "a file of an unknown kind";
}

}  // namespace plindar
