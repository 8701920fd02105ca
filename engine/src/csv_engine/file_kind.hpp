#pragma once
// What a file name or a text says about itself: the CSV/TSV extensions and the locked text.

#include <string_view>

namespace gwpp::csv_engine {

// The name trimmed and lower-cased (ASCII) ends with ".csv" or ".tsv".
bool is_csv_or_tsv_path(std::string_view name);
bool is_tsv_path(std::string_view name);

// After leading TAB, LF, FF, CR and spaces, the text starts with the locked-file begin line.
bool is_locked_text(std::string_view text);

} // namespace gwpp::csv_engine
