#pragma once
// A messy row rebuilt into the twelve fixed target columns by what each cell looks like.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::csv_engine {

inline constexpr std::size_t target_column_count = 12;
inline constexpr std::array<std::string_view, target_column_count> target_columns{
    "Name",   "Website",    "Email",        "Phone", "Category",   "Country",
    "Status", "Source URL", "Verification", "Date",  "IP Address", "Notes",
};

struct ArrangedRow {
    std::array<std::string, target_column_count> values;
    bool repaired = false;
};

// How the file was read: its delimiter guess and, when line 1 is a header, its cell count.
struct ArrangeContext {
    std::optional<char> delimiter;
    std::optional<std::size_t> header_cells;
};

ArrangedRow arrange_row(std::string_view line, const ArrangeContext& context);

} // namespace gwpp::csv_engine
