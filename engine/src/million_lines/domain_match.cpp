/*
 * Tests whether a domain falls under a filter entry, with the entry normalised once so the result
 * can be compared against many domains.
 */
#include "million_lines/domain_match.hpp"

#include "million_lines/text_case.hpp"

namespace gwpp::million_lines {

std::optional<std::string> prepare_domain_entry(std::string_view entry) {
    std::string lowered = ascii_lower(trim_unicode_space(entry));
    // Blank is judged before the at signs go: an entry of only "@" still selects something.
    if (lowered.empty()) return std::nullopt;
    // For an entry of only at signs the search returns npos, and erase then clears the string.
    lowered.erase(0, lowered.find_first_not_of('@'));
    return lowered;
}

bool prepared_entry_selects(std::string_view domain, std::string_view rest) {
    if (rest.starts_with('.')) return domain.ends_with(rest);
    if (domain == rest) return true;
    // The dot test keeps "notexample.com" from matching "example.com".
    return domain.size() > rest.size() && domain.ends_with(rest) &&
           domain[domain.size() - rest.size() - 1] == '.';
}

bool domain_matches(std::string_view domain, std::string_view entry) {
    std::optional<std::string> rest = prepare_domain_entry(entry);
    return rest && prepared_entry_selects(domain, *rest);
}

} // namespace gwpp::million_lines
