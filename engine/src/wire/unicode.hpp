#pragma once
// The Unicode facts the engine's texts need: strict UTF-8 and the White_Space property.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace gwpp {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short.
bool valid_utf8(std::string_view bytes);

// Where to cut a long text into pieces of about piece_bytes for scans side by side: each start
// is a byte that is not a UTF-8 continuation byte, so no valid sequence crosses it and the
// pieces' scans agree with one scan of the whole text. The list ends with the text's size.
std::vector<std::size_t> utf8_piece_starts(std::string_view text, std::size_t piece_bytes);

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
