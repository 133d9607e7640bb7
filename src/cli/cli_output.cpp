// Terminal and JSON safe output.
#include "cli/cli_output.h"

#include <algorithm>
#include <cstdio>

#include "records/fixed_text.h"

namespace plindar {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is invalid.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // ASCII bytes below 0x80 are always one character, so they skip the continuation checks below.
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t min_value;
    uint32_t value;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min_value = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min_value = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min_value = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid rather than reading past it.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // The min_value test rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it
    // gives 0. Surrogates and values above U+10FFFF are refused the same way.
    return (value < min_value || value > 0x10FFFF || surrogate) ? 0 : length;
}

std::string HexEscape(unsigned char byte) {
    char text[8];
    // The result is four characters such as \x1B plus the terminator, well inside the eight-byte
    // buffer.
    std::snprintf(text, sizeof(text), "\\x%02X", byte);
    return text;
}

}  // namespace

std::string TrimRight(std::string_view text) {
    // An empty or all-blank text has no non-blank character (npos) and yields an empty string.
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TerminalSafe(std::string_view text) {
    std::string safe;
    for (size_t i = 0; i < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        size_t length = Utf8SequenceLength(text, i);
        // An invalid byte is escaped alone and scanning resumes at the next byte, so a stray 0x80
        // becomes \x80. A backslash is doubled so an escape in the output can never be mistaken
        // for one the device sent.
        if (length == 0 || byte < 0x20 || byte == 0x7F || byte == '\\') {
            safe += byte == '\\' ? std::string("\\\\") : HexEscape(byte);
            ++i;
            continue;
        }
        // C1 control characters (U+0080..U+009F) steer terminals as well.
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            safe += HexEscape(byte) + HexEscape(static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        }
        safe.append(text.substr(i, length));
        i += length;
    }
    return safe;
}

std::string TerminalSafeLines(std::string_view text) {
    std::string safe;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        // For the last line, npos is passed as the length, which substr takes as "to the end". A
        // text ending in a line feed therefore ends with an empty segment.
        safe += TerminalSafe(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return safe;
        }
        safe += '\n';
        start = end + 1;
    }
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        size_t length = Utf8SequenceLength(text, i);
        // Each invalid byte becomes its own U+FFFD, so two bad bytes give two replacement
        // characters.
        if (length == 0) {
            json += "\\ufffd";
            ++i;
            continue;
        }
        // Valid multi-byte characters are copied unchanged, since JSON strings may hold UTF-8
        // directly.
        if (length > 1) {
            json.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (byte) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
                    json += escaped;
                } else {
                    json += static_cast<char>(byte);
                }
        }
        ++i;
    }
    return json + "\"";
}

std::string FormatTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the width list grows to the longest row seen.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], Utf8CharacterCount(row[c]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                // Pads to the column's width plus two blanks. For example, with a width of 5 and
                // the cell "abc", 5 - 3 + 2 = 4 blanks follow. The last cell gets no padding, so
                // lines carry no trailing blanks.
                line.append(widths[c] - Utf8CharacterCount(row[c]) + 2, ' ');
            }
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace plindar
