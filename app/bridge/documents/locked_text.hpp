#pragma once
// Whether a text is a locked file: the application only looks at its armor lines.

#include <string_view>

namespace gwpp::documents {

inline constexpr std::string_view locked_begin_line =
    "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
inline constexpr std::string_view locked_end_line =
    "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
inline constexpr std::size_t locked_head_bytes = 96;

// Trimmed of white space and line breaks, it begins with the BEGIN line and ends with the END
// line.
bool isLockedText(std::string_view text);

// The listing's quick test: the first 96 bytes, UTF-8 and trimmed, begin with the BEGIN line.
bool headIsLocked(std::string_view firstBytes);

// The full test on a file's descriptor, reading only its head and its tail (64 KiB each).
bool fileHoldsLockedText(int fd);

} // namespace gwpp::documents
