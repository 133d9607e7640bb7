// Reads back the receipt an apply run left (a CSV file, one row per device), so
// that the devices that did not succeed can be sent to again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/receipt.h"

namespace plindar {

// A receipt of a whole batch is well under a megabyte; anything far larger is
// not one.
constexpr uint64_t kMaxReceiptFileBytes = 16u * 1024 * 1024;

// The columns a reader needs; the others may come and go, and are found by name.
inline constexpr char kReceiptMacColumn[] = "mac";
inline constexpr char kReceiptResultColumn[] = "result";

// Splits CSV text (RFC 4180: fields in double quotes may hold commas, CR, LF and
// doubled quotes; records end with CRLF or LF; a last record may lack its line
// end) into records of fields. False, with the line the fault is on, for a quote
// inside an unquoted field, text after a closing quote, or a quote never closed.
struct csv_record_stu {
    size_t line = 0;  // line of the text where the record starts, 1 for the first
    std::vector<std::string> fields;
};
bool ParseCsv(std::string_view text, std::vector<csv_record_stu>* records, std::string* error);

struct receipt_stu {
    std::vector<std::string> header;
    // Each row's fields as written, for the columns the header names; the others
    // stay empty (0). A number that is not one reads as 0.
    std::vector<receipt_row> rows;
};

// Reads a receipt file: the header row names the columns; every row must have a
// field for each of them. False, with a message that names the file and the
// fault, for a file that CheckInputFile refuses (a FIFO is never opened), is too
// large, cannot be read, is not such CSV, or has no mac or result column.
bool ReadReceipt(const std::string& path, receipt_stu* receipt, std::string* error);

// The rows whose result is not "success", in file order.
std::vector<receipt_row> UnsuccessfulRows(const receipt_stu& receipt);

}  // namespace plindar
