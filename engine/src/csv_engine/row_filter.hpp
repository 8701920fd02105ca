#pragma once
// The page's free-text filter over data rows, run on the worker pool.

#include "csv_engine/lines.hpp"
#include "csv_engine/uninitialized_vector.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

enum class FilterMode {
    Everything,   // blank filter
    FieldUnicode, // the filter holds a double quote: tested per field
    LineUnicode,  // non-ASCII filter: the decoded, lower-cased line
    LineAscii,    // ASCII filter: the raw line bytes with A to Z folded
};

struct RowFilter {
    FilterMode mode = FilterMode::Everything;
    std::string needle; // trimmed, fully lower-cased
};

// The test is chosen once from the filter text.
RowFilter make_row_filter(std::string_view filter);

using RowIndexes = UninitializedVector<std::size_t>;

// Indexes into rows of the rows that pass, in row order.
RowIndexes filter_rows(std::string_view text, std::span<const LineRange> rows, char delimiter,
                       const RowFilter& filter);

// One range of rows; appends the passing indexes (offset by first) to out.
void filter_rows_chunk(std::string_view text, std::span<const LineRange> rows, std::size_t first,
                       char delimiter, const RowFilter& filter, std::vector<std::size_t>& out);

} // namespace gwpp::csv_engine
