#pragma once
// The cells of one messy row: its fields when a delimiter splits it, else the first
// separator that occurs, else words with e-mails, websites, dates and addresses set apart.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

std::vector<std::string> split_row_cells(std::string_view line, std::optional<char> delimiter);

} // namespace gwpp::csv_engine
