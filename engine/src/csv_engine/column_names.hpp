#pragma once
// Names for a table's columns: from its header line, or made up from what the columns hold.

#include "csv_engine/lines.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

// Header cell j trimmed, or "Column j+1" when it is missing or blank.
std::vector<std::string> header_names(const std::vector<std::string>& header_cells,
                                      std::size_t column_count);

// Names from the kinds that dominate each column in the first 50 data rows.
std::vector<std::string> guessed_names(std::string_view text, std::span<const LineRange> rows,
                                       char delimiter, std::size_t column_count);

// "Column " followed by the 1-based number.
std::string numbered_column_name(std::size_t number);

} // namespace gwpp::csv_engine
