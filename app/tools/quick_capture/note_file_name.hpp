#pragma once
// The file name a kept note gets from its title.

#include <string>
#include <string_view>

namespace gwpp::quick_capture {

inline constexpr std::size_t note_name_characters = 100;
inline constexpr const char* untitled_note_name = "Quick Capture";
inline constexpr const char* note_extension = ".md";

// Path separators, colons and controls (Cc, Cf) become spaces, runs of white space one space,
// dots and spaces leave both ends, a trailing ".md" in any case goes, at most 100 characters
// (grapheme clusters) stay; then ".md". An empty result is "Quick Capture.md".
std::string noteFileName(std::string_view title);

} // namespace gwpp::quick_capture
