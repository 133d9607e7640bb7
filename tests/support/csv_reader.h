// Reads a CSV file with Python's csv module, a reader that is not ours, so a test
// sees the fields any spreadsheet or script would.
#pragma once

#include <string>
#include <vector>

namespace plindar::test {

// Every record of the file as its fields; false with the reason when Python could
// not read it (then `records` is left empty).
bool ReadCsvWithPython(const std::string& path, std::vector<std::vector<std::string>>* records,
                       std::string* error);

}  // namespace plindar::test
