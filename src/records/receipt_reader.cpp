// Receipt files read back: a strict CSV reader and the two columns a retry needs.
#include "records/receipt_reader.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "records/input_file.h"

namespace plindar {

namespace {

// Where each column of kReceiptColumns goes in a row read back.
struct text_column {
    const char* name;
    // A pointer to a member of receipt_row, so one loop can fill any text field by its column
    // name.
    std::string receipt_row::*field;
};
// Columns are matched by name, so the order of these entries does not matter.
constexpr text_column kTextColumns[] = {
    {"mac", &receipt_row::mac},
    {"operation", &receipt_row::operation},
    {"sent_files", &receipt_row::sent_files},
    {"sent_sha256", &receipt_row::sent_sha256},
    {"antitheft_enable", &receipt_row::antitheft_enable},
    {"ac_name", &receipt_row::ac_name},
    {"dns1", &receipt_row::dns1},
    {"dns2", &receipt_row::dns2},
    {"start_time", &receipt_row::start_time},
    {"end_time", &receipt_row::end_time},
    {"transfer_result", &receipt_row::transfer_result},
    {"status_code", &receipt_row::status_code},
    {"status_text", &receipt_row::status_text},
    {"result", &receipt_row::result},
    {"reason", &receipt_row::reason},
};
struct number_column {
    const char* name;
    uint64_t receipt_row::*field;
};
constexpr number_column kNumberColumns[] = {
    {"transfers", &receipt_row::transfers},
    {"bytes", &receipt_row::bytes},
    {"retransmissions", &receipt_row::retransmissions},
};
// Only the counts are checked: every column must have exactly one entry, but a misspelled name
// would still pass.
static_assert(std::size(kTextColumns) + std::size(kNumberColumns) == kReceiptColumnCount);

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
// Spreadsheet programs that save a copy put this in front; the writer never does.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Gives the "line N" text that every parse error and row error is built from.
std::string LineText(size_t line) {
    return "line " + std::to_string(line);
}

}  // namespace

bool ParseCsv(std::string_view text, std::vector<csv_record_stu>* records, std::string* error) {
    records->clear();
    size_t line = 1;
    size_t i = 0;
    while (i < text.size()) {
        csv_record_stu record;
        record.line = line;
        // One record: fields until a line end outside quotes, or the end.
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == kQuote) {
                const size_t opened_on = line;
                ++i;
                for (;;) {
                    if (i >= text.size()) {
                        *error =
                            "a quoted field opened on " + LineText(opened_on) + " is never closed";
                        return false;
                    }
                    // Characters inside quotes are kept as they are, including commas and line
                    // ends.
                    const char c = text[i++];
                    if (c == kQuote) {
                        // A doubled quote inside a quoted field stands for one quote; a single
                        // quote closes the field.
                        if (i < text.size() && text[i] == kQuote) {
                            field += kQuote;
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // A CR LF inside a field is one line end, as a lone LF is.
                    if (c == kLf) {
                        ++line;
                    }
                    field += c;
                }
                // After a closing quote, only a comma, a line end or the end of text may follow.
                // For example, "a"b is rejected.
                if (i < text.size() && text[i] != kComma && text[i] != kCr && text[i] != kLf) {
                    *error = LineText(line) + ": text after a closing quote";
                    return false;
                }
            } else {
                // An unquoted field runs up to a comma or a line end, and a quote inside it is an
                // error rather than text.
                while (i < text.size() && text[i] != kComma && text[i] != kCr && text[i] != kLf) {
                    if (text[i] == kQuote) {
                        *error = LineText(line) + ": a quote inside a field that is not quoted";
                        return false;
                    }
                    field += text[i++];
                }
            }
            record.fields.push_back(std::move(field));
            // A comma always starts another field, so "a," gives the two fields "a" and "".
            if (i < text.size() && text[i] == kComma) {
                ++i;
                continue;
            }
            break;
        }
        // CR is accepted only as part of CR LF; a lone CR is an error.
        if (i < text.size() && text[i] == kCr) {
            ++i;
            if (i >= text.size() || text[i] != kLf) {
                *error = LineText(line) + ": a CR that does not end the line";
                return false;
            }
        }
        // A lone LF also ends a line, and an empty line becomes a record of one empty field.
        if (i < text.size() && text[i] == kLf) {
            ++i;
            ++line;
        }
        records->push_back(std::move(record));
    }
    return true;
}

namespace {

// One record read back into a row, each field by its column's name.
receipt_row RowOf(const std::vector<std::string>& header, const csv_record_stu& record) {
    // Each field goes to the member whose column name heads it. Unknown columns are ignored, and
    // with a duplicated name the later column wins. A number that does not parse completely, such
    // as "12x", "" or "-1", becomes 0.
    receipt_row row;
    row.line = record.line;
    // Both sizes bound the loop, although ReadReceipt passes only records whose field count equals
    // the header's.
    for (size_t c = 0; c < header.size() && c < record.fields.size(); ++c) {
        const std::string& field = record.fields[c];
        for (const text_column& column : kTextColumns) {
            if (header[c] == column.name) {
                row.*column.field = field;
            }
        }
        for (const number_column& column : kNumberColumns) {
            if (header[c] == column.name) {
                uint64_t value = 0;
                const auto [end, fault] =
                    std::from_chars(field.data(), field.data() + field.size(), value);
                row.*column.field =
                    fault == std::errc() && end == field.data() + field.size() ? value : 0;
            }
        }
    }
    return row;
}

}  // namespace

bool ReadReceipt(const std::string& path, receipt_stu* receipt, std::string* error) {
    *receipt = receipt_stu{};
    const std::string named = "receipt '" + path + "'";
    // Looked at before it is opened: opening a FIFO for reading waits for a writer,
    // and a front end may have blocked the signals that could end that wait.
    const input_file_check file = CheckInputFile(path);
    if (file.problem != INPUT_FILE_OK) {
        *error = "receipt " + file.message;
        return false;
    }
    // A file larger than kMaxReceiptFileBytes is refused before any of it is read into memory.
    if (file.size > kMaxReceiptFileBytes) {
        *error = named + " is too large to be a receipt";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit, so only a stream that failed before reaching the end counts
    // as a read error.
    if (!in.good() && !in.eof()) {
        *error = "cannot read " + named;
        return false;
    }
    std::string_view body = text;
    // A spreadsheet's UTF-8 byte order mark is dropped so the first header name matches.
    if (body.starts_with(kUtf8Bom)) {
        body.remove_prefix(kUtf8Bom.size());
    }
    std::vector<csv_record_stu> records;
    std::string fault;
    if (!ParseCsv(body, &records, &fault)) {
        *error = named + " is not a CSV file: " + fault;
        return false;
    }
    if (records.empty()) {
        *error = named + " is empty";
        return false;
    }
    receipt->header = records.front().fields;
    // Returns the header size when the name is absent, which the check below treats as a missing
    // column.
    auto column_of = [&](const char* name) {
        auto found = std::find(receipt->header.begin(), receipt->header.end(), name);
        return static_cast<size_t>(found - receipt->header.begin());
    };
    const size_t mac = column_of(kReceiptMacColumn);
    const size_t result = column_of(kReceiptResultColumn);
    // Only the mac and result columns are required; every other column may be missing or in any
    // order.
    for (const auto& [column, name] :
         {std::pair{mac, kReceiptMacColumn}, std::pair{result, kReceiptResultColumn}}) {
        if (column >= receipt->header.size()) {
            *error = named + " has no '" + name + "' column in its header";
            return false;
        }
    }
    // Record 0 is the header, so rows start at 1.
    for (size_t r = 1; r < records.size(); ++r) {
        const csv_record_stu& record = records[r];
        // A blank line between rows is a record of one empty field.
        if (record.fields.size() == 1 && record.fields[0].empty()) {
            continue;
        }
        // Every row other than a blank line must have exactly as many fields as the header.
        if (record.fields.size() != receipt->header.size()) {
            *error = named + ", " + LineText(record.line) + ": " +
                     std::to_string(record.fields.size()) + " fields where the header has " +
                     std::to_string(receipt->header.size());
            return false;
        }
        receipt->rows.push_back(RowOf(receipt->header, record));
    }
    return true;
}

// Any result other than exactly "success" is kept, including "failed", an empty value and
// differently cased text.
std::vector<receipt_row> UnsuccessfulRows(const receipt_stu& receipt) {
    std::vector<receipt_row> rows;
    for (const receipt_row& row : receipt.rows) {
        if (row.result != kResultSuccess) {
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace plindar
