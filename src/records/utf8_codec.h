// The one UTF-8 codec: decoding to UTF-16, encoding code points, repairing and
// checking text, with no locale involved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plindar {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// UTF-8 to UTF-16. Every byte that is not part of a well-formed UTF-8 sequence
// (stray continuation bytes, cut or overlong sequences, encoded surrogates, values
// past U+10FFFF) becomes one U+FFFD, so garbage is judged as a character rather
// than skipped.
std::u16string Utf8ToUtf16(std::string_view text);

// Appends the UTF-8 form of a code point; the caller has ruled out surrogates and
// values past U+10FFFF.
void AppendUtf8(char32_t code_point, std::string* out);

// The text with every ill-formed byte replaced by U+FFFD, so that a message built
// from hostile input is always valid UTF-8.
std::string CleanUtf8(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

}  // namespace plindar
