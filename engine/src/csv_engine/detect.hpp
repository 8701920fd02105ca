#pragma once
// Guessing a file's delimiter from its name and the start of its text.

#include <optional>
#include <string_view>

namespace gwpp::csv_engine {

// Nothing for names other than .csv/.tsv, blank or locked texts, and texts without a
// delimiter that splits most of the first lines into the same fields.
std::optional<char> detect_delimiter(std::string_view filename, std::string_view text);

} // namespace gwpp::csv_engine
