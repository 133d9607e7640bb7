// What a file handed over as a batch sheet is, told from its content, so a
// workbook saved in another format can be named rather than called damaged.
#pragma once

#include <string>

namespace plindar {

enum WorkbookFileKind {
    WORKBOOK_FILE_XLS,         // an OLE2 container with a Workbook stream
    WORKBOOK_FILE_UNREADABLE,  // missing, or cannot be opened
    WORKBOOK_FILE_EMPTY,       // no bytes at all
    WORKBOOK_FILE_XLSX,        // an Excel 2007 or later workbook (ZIP with xl/)
    WORKBOOK_FILE_ODS,         // an OpenDocument spreadsheet
    WORKBOOK_FILE_ZIP,         // another ZIP archive (.docx and the like)
    WORKBOOK_FILE_HTML,        // a web page, as some programs save "Excel" files
    WORKBOOK_FILE_XML,         // an XML file, such as an XML spreadsheet
    WORKBOOK_FILE_TEXT,        // text: CSV, tab-separated and the like
    WORKBOOK_FILE_WORD,        // an OLE2 Word document
    WORKBOOK_FILE_EXCEL95,     // an OLE2 workbook older than Excel 97
    WORKBOOK_FILE_OLE2_OTHER,  // an OLE2 container without a workbook
    WORKBOOK_FILE_UNKNOWN,     // none of these
};

// Looks at the start of the file (and, for an OLE2 container, at the names of
// its streams) without trusting any length inside it.
WorkbookFileKind SniffWorkbookFile(const std::string& path);

// The operator's words for a kind ("an OpenDocument spreadsheet (.ods)"), in
// English, to be translated.
const char* WorkbookFileKindText(WorkbookFileKind kind);

}  // namespace plindar
