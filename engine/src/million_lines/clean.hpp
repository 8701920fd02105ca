#pragma once
// Tidying a list of addresses: trim, drop blanks, unwanted domains and repeats, then sort.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gwpp::million_lines {

struct CleanedList {
    std::string text;
    std::uint64_t total_before = 0;
    std::uint64_t total_after = 0;
    std::uint64_t duplicates_removed = 0;
    std::uint64_t domain_removed = 0;
};

CleanedList clean_email_list(std::string_view text, bool deduplicate,
                             std::span<const std::string> remove_domains, bool sort);

} // namespace gwpp::million_lines
