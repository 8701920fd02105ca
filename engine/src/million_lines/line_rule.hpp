#pragma once
// Cutting a text into lines (borrowed views into it) and joining lines back into one text.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::million_lines {

struct SplitText {
    std::vector<std::string_view> lines;
    std::string_view separator; // "\r\n" when the text holds a CR LF anywhere, else "\n"
};

// The whole-text rule: cut at every LF, strip every trailing CR of each piece; the piece after
// a final LF counts, so an empty text is one empty line.
SplitText split_lines(std::string_view text);

// The scanning rule: cut at LF, drop one CR right before it; a final LF starts no line.
std::vector<std::string_view> cut_scan_lines(std::string_view text);

// The lines joined with separator, none after the last.
std::string join_lines(std::span<const std::string_view> lines, std::string_view separator);

} // namespace gwpp::million_lines
