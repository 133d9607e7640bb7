// Small text builders and counters many tests use to make inputs and read outputs.
#pragma once

#include <cstddef>
#include <string>

namespace plindar::test {

// piece, count times over.
inline std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// How many times part occurs in text, overlapping occurrences included.
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace plindar::test
