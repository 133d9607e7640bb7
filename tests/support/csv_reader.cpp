// Python's csv reader behind a plain separator format the test can split safely.
#include "support/csv_reader.h"

#include "support/child_process.h"

namespace plindar::test {

namespace {

// Fields and records come back hex-encoded, so no byte of a field can be mistaken
// for a separator on the way back.
constexpr char kScript[] =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    data = f.read()\n"
    "if data.startswith('\\ufeff'):\n"
    "    sys.exit('byte order mark')\n"
    "import io\n"
    "for record in csv.reader(io.StringIO(data, newline=''), strict=True):\n"
    "    print(' '.join(field.encode('utf-8').hex() or '-' for field in record))\n";

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace

bool ReadCsvWithPython(const std::string& path, std::vector<std::vector<std::string>>* records,
                       std::string* error) {
    records->clear();
    process_result run = RunProgram({"/usr/bin/python3", "-c", kScript, path});
    if (run.exit_code != 0) {
        *error = run.err;
        return false;
    }
    size_t start = 0;
    while (start < run.out.size()) {
        size_t end = run.out.find('\n', start);
        std::string line = run.out.substr(start, end - start);
        std::vector<std::string> fields;
        size_t field_start = 0;
        for (;;) {
            size_t blank = line.find(' ', field_start);
            std::string hex = line.substr(field_start, blank - field_start);
            fields.push_back(hex == "-" ? std::string() : FromHex(hex));
            if (blank == std::string::npos) {
                break;
            }
            field_start = blank + 1;
        }
        records->push_back(std::move(fields));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace plindar::test
