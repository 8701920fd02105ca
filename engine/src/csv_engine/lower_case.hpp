#pragma once
// Lower-casing: ASCII only (A to Z), or full Unicode case mapping.

#include <string>
#include <string_view>

namespace gwpp::csv_engine {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string ascii_lower(std::string_view text);

// Equal length and equal bytes with A to Z folded.
bool ascii_eq_ignore_case(std::string_view a, std::string_view b);

// Full Unicode lower-casing (root locale) of valid UTF-8; ASCII takes a fast path.
std::string unicode_lower(std::string_view utf8);

} // namespace gwpp::csv_engine
