#pragma once
// Finding e-mail addresses in a text: the fixed address pattern, the local-part and domain
// filters, and the chunked parallel scan.

#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace gwpp::million_lines {

constexpr std::string_view email_pattern_source =
    R"((?i)[a-z0-9._%+\-]+@[a-z0-9.\-]+\.[a-z]{2,24})";

// Bytes per unit of parallel scanning (a unit ends after a line feed).
constexpr std::size_t email_chunk_bytes = std::size_t{1} << 20;

struct EmailFilter {
    enum class Kind { none, local_part, domain };
    Kind kind = Kind::none;
    std::string value; // the local part, or the entry prepared for prepared_entry_selects
};

// Trimmed and ASCII-lowered: empty keeps all; "name@" (not "@" alone) selects a local part;
// anything else is a domain entry.
EmailFilter prepare_email_filter(std::string_view filter);

// The addresses of a range of whole lines, left to right, that pass the filter.
std::vector<std::string_view> scan_emails_chunk(const re2::RE2& pattern, std::string_view range,
                                                const EmailFilter& filter);

// Every address of text in text order (the first of each ASCII-caseless repeat when
// deduplicate), as views into text.
std::vector<std::string_view> find_emails(std::string_view text, std::string_view filter,
                                          bool deduplicate);

} // namespace gwpp::million_lines
