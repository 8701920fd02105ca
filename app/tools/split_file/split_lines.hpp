#pragma once
// Cutting a text into parts of a fixed number of lines. A line ends with LF, CR or CR LF (one
// terminator), which stays with its line; the text after the last terminator is a last line.

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gwpp::split_file {

inline constexpr std::size_t max_parts = 10'000;
inline constexpr std::string_view too_many_parts_message =
    "Increase the lines per file to export at most 10,000 parts.";

// The end offset of each part, in order; the last is the text's size. An empty text has no
// part. More than max_parts parts fail with too_many_parts_message.
Result<std::vector<std::size_t>> partEnds(std::string_view text, std::uint64_t linesPerPart);

} // namespace gwpp::split_file
