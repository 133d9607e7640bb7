// The two --devices forms that name devices through a file: the devices that did
// not succeed in a receipt, and a list of MACs one a line.
#pragma once

#include <string>
#include <vector>

namespace plindar {

inline constexpr char kReceiptSelectionPrefix[] = "failed:";
inline constexpr char kListFileSelectionPrefix[] = "@";

// Whether --devices names the failed devices of a receipt.
bool IsReceiptSelection(const std::string& devices);

// Appends the MAC texts (upper case, no repeats) of the rows of the receipt that
// did not succeed. EXIT_OK, or EXIT_BAD_USAGE with a message printed for a receipt
// that cannot be read or holds a MAC that is not one.
int ReadReceiptSelection(const std::string& path, std::vector<std::string>* macs);

// Appends the MAC texts of a list file: one a line; blank lines and lines whose
// first non-blank character is '#' are skipped. EXIT_BAD_USAGE with the line
// number printed for any other line that is not a MAC, and for a list that names
// no device. Like every input, a list that is missing, a folder or not a regular
// file is refused before anything opens it.
int ReadListFileSelection(const std::string& path, std::vector<std::string>* macs);

}  // namespace plindar
