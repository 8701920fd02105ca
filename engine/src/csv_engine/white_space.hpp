#pragma once
// The fixed Unicode White_Space set, and trimming by it.

#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

// True for TAB, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// Removes White_Space characters at both ends; invalid UTF-8 is never trimmed.
std::string_view trim_white_space(std::string_view text);

bool contains_white_space(std::string_view text);

// The pieces between runs of White_Space characters, none empty.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// Only TAB, LF, FF, CR and space, the bytes the blank-text tests look at.
constexpr bool is_blank_byte(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Empty, or made only of blank bytes.
bool is_blank_text(std::string_view text);

} // namespace gwpp::csv_engine
