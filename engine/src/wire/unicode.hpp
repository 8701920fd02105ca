#pragma once
// The Unicode facts the engine's texts need: strict UTF-8 and the White_Space property.

#include <cstddef>
#include <string_view>
#include <utility>

namespace gwpp {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short.
bool valid_utf8(std::string_view bytes);

// Length of the valid UTF-8 sequence starting at bytes[0], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view bytes);

bool is_unicode_white_space(char32_t code_point);

// Controls, format characters, line and paragraph separators, private-use and unassigned code
// points: nothing a reader can see, so messages show them escaped.
bool is_unprintable(char32_t code_point);

// The code point of the valid UTF-8 sequence at text[i] and its length (0 when not valid).
std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view text, std::size_t i);

// The text without Unicode White_Space at either end (the text must be valid UTF-8).
std::string_view trim_unicode_white_space(std::string_view text);

} // namespace gwpp
