#pragma once
// One whole-text line operation: filter, drop repeats, sort or drop blank lines.

#include "common/result.hpp"
#include "million_lines/line_filter.hpp"
#include "wire/replies.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace gwpp::million_lines {

// The result's lines are views into the text given.
struct TransformedText {
    JoinedLines text;
    std::uint64_t lines_before = 0;
    std::uint64_t lines_after = 0;
};

// mode is one of keep, remove, dedupe, sort_num, sort_alpha, sort_alpha_desc, remove_empty;
// anything else, or a pattern that does not compile, fails with its sentence.
Result<TransformedText> transform_text(std::string_view text, std::string_view mode,
                                       const LineQuery& query);

} // namespace gwpp::million_lines
