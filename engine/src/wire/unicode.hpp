#pragma once
// The Unicode facts the engine's texts need: strict UTF-8 and the White_Space property.

#include <cstddef>
#include <string_view>

namespace gwpp {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short.
bool valid_utf8(std::string_view bytes);

// Length of the valid UTF-8 sequence starting at bytes[0], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view bytes);

bool is_unicode_white_space(char32_t code_point);

// The text without Unicode White_Space at either end (the text must be valid UTF-8).
std::string_view trim_unicode_white_space(std::string_view text);

} // namespace gwpp
