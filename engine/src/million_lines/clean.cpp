/*
 * Filters an address list in one pass and joins the survivors with the separator found while
 * splitting. Kept lines are views, so the input text must live until the join.
 */
#include "million_lines/clean.hpp"

#include "million_lines/domain_match.hpp"
#include "million_lines/line_rule.hpp"
#include "million_lines/line_sort.hpp"
#include "million_lines/text_case.hpp"

#include <optional>
#include <unordered_set>
#include <vector>

namespace gwpp::million_lines {

static bool removed_domain(std::string_view line, const std::vector<std::string>& entries) {
    std::size_t at = line.rfind('@');
    if (entries.empty() || at == std::string_view::npos) return false;
    std::string domain = ascii_lower(line.substr(at + 1));
    for (const std::string& entry : entries)
        if (prepared_entry_selects(domain, entry)) return true;
    return false;
}

CleanedList clean_email_list(std::string_view text, bool deduplicate,
                             std::span<const std::string> remove_domains, bool sort) {
    std::vector<std::string> entries;
    // Entries for which preparation yields nothing are skipped and select no line.
    for (const std::string& entry : remove_domains)
        if (std::optional<std::string> rest = prepare_domain_entry(entry))
            entries.push_back(std::move(*rest));

    SplitText split = split_lines(text);
    CleanedList out;
    // Includes blank lines, which no removal counter records, so the counters need not add up to
    // this total.
    out.total_before = split.lines.size();
    std::unordered_set<std::string> seen;
    if (deduplicate) seen.reserve(split.lines.size());
    std::vector<std::string_view> kept;
    for (std::string_view line : split.lines) {
        std::string_view trimmed = trim_unicode_space(line);
        if (trimmed.empty()) continue;
        // The domain test comes first: a repeat of an unwanted address counts as removed.
        if (removed_domain(trimmed, entries)) {
            ++out.domain_removed;
            continue;
        }
        if (deduplicate && !seen.insert(ascii_lower(trimmed)).second) {
            ++out.duplicates_removed;
            continue;
        }
        kept.push_back(trimmed);
    }
    if (sort) sort_lines_ci(kept);
    out.total_after = kept.size();
    out.text = join_lines(kept, split.separator);
    return out;
}

} // namespace gwpp::million_lines
