#pragma once
// What a cell looks like (e-mail, website, date, ...), and the header test built on it.

#include <string>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

enum class CellKind {
    Empty,
    Email,
    Website,
    Date,
    IpAddress,
    Phone,
    Country,
    Status,
    Verification,
    Number,
    Text,
};

// The first kind whose test holds for the trimmed cell, in the enum's order.
CellKind classify_cell(std::string_view cell);

// Email, Website, Date, IpAddress, Phone, Country and Number.
bool is_data_kind(CellKind kind);

// The header test: a first line is data when any of its cells has a data kind.
bool first_line_is_data(const std::vector<std::string>& cells);

} // namespace gwpp::csv_engine
