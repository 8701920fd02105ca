#pragma once
// Trimming and letter-case folding of UTF-8 lines: Unicode white space, ASCII-only folding for
// addresses and domains, full Unicode lower-casing for the line filters.

#include <string>
#include <string_view>

namespace gwpp::million_lines {

// Removes Unicode White_Space from both ends; ill-formed bytes count as content.
std::string_view trim_unicode_space(std::string_view text);

bool is_ascii(std::string_view text);

// Maps A-Z to a-z and leaves every other byte as it is.
std::string ascii_lower(std::string_view text);
void ascii_lower_into(std::string_view text, std::string& out);

// Full Unicode lower-casing (root locale); ill-formed bytes are copied unchanged.
std::string unicode_lower(std::string_view text);
void unicode_lower_into(std::string_view text, std::string& out);

} // namespace gwpp::million_lines
