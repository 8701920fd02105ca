#pragma once
// The quote-aware split of a text into logical lines (offset pairs, terminators left out).

#include "csv_engine/uninitialized_vector.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

struct LineRange {
    std::size_t start;
    std::size_t end;
    bool operator==(const LineRange&) const = default;
};

using LineVector = UninitializedVector<LineRange>;

struct LineList {
    LineVector lines;
    // The first terminator met; LF when the text has none.
    std::string_view terminator = "\n";
};

// Blank lines are dropped and do not count towards the limit.
LineList split_lines(std::string_view text, char delimiter, std::optional<std::size_t> limit);

// The same split done in pieces of about chunk_bytes on the worker pool and stitched in order.
LineList split_lines_in_chunks(std::string_view text, char delimiter, std::size_t chunk_bytes);

inline std::string_view line_text(std::string_view text, LineRange line) {
    return text.substr(line.start, line.end - line.start);
}

} // namespace gwpp::csv_engine
