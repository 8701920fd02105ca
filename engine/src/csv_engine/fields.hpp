#pragma once
// One line's fields: parsing, extracting a single field, counting, and quoting on output.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

// All fields of a line, unquoted and decoded (invalid UTF-8 replaced); never empty.
std::vector<std::string> parse_line(std::string_view line, char delimiter);

// The same fields with their bytes kept as they are (no decoding), for rewriting a line.
std::vector<std::string> parse_line_bytes(std::string_view line, char delimiter);

// Number of fields parse_line would give, without building them.
std::size_t field_count(std::string_view line, char delimiter);

// The text of a raw field as field_at found it.
std::string unquote_field(std::string_view raw, bool opened_with_quote, bool had_doubled_quote);

// Field number index (from 0), or nothing when the line has fewer fields.
std::optional<std::string> field_at(std::string_view line, char delimiter, std::size_t index);

// The raw bytes of field index and how it was quoted, for callers that decode later.
struct RawField {
    std::string_view raw;
    bool opened_with_quote = false;
    bool had_doubled_quote = false;
};
std::optional<RawField> raw_field_at(std::string_view line, char delimiter, std::size_t index);

// Fields joined by the delimiter, quoted only where the delimiter, a quote, LF or CR occurs.
std::string format_row(const std::vector<std::string>& fields, char delimiter);

// TAB, ";" and "|" as themselves; every other byte as ",".
std::string delimiter_string(char delimiter);

} // namespace gwpp::csv_engine
