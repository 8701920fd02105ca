#pragma once
// Whether a filter entry selects a domain: a domain and its subdomains, or a ".suffix".

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::million_lines {

// An entry trimmed, ASCII-lowered and stripped of its leading at signs; none when it was blank.
std::optional<std::string> prepare_domain_entry(std::string_view entry);

// domain is in ASCII lower case already; rest comes from prepare_domain_entry.
bool prepared_entry_selects(std::string_view domain, std::string_view rest);

bool domain_matches(std::string_view domain, std::string_view entry);

} // namespace gwpp::million_lines
