/*
 * Applies the audit's regular expressions to one text and turns matching lines into findings. A
 * set search over the whole text narrows the rules, then each remaining rule's locator collects
 * (line start, rule) pairs. Once those are sorted, a single pass numbers the lines, drops blank,
 * comment-like and known harmless ones, and lets the rule's own pattern decide on the isolated
 * line. The comparison at the end works on finished findings and shares only the finding type with
 * the scan.
 */
#include "security_audit/text_scan.hpp"

#include "security_audit/unicode_text.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

namespace gwpp::security_audit {

namespace {

constexpr std::size_t snippet_scalars = 120;
constexpr std::string_view never_reported_suffix = "secrets-mask.ts";
constexpr std::string_view prose_suffixes[] = {".md", ".txt"};
constexpr std::string_view comment_openers[] = {"//", "#", "*"};

// Unused needle slots are empty views and have to be skipped, because an empty needle would be
// found in every line.
struct CategoryFilter {
    std::string_view category;
    std::string_view needles[5];
};

// A match whose line holds one of these texts is taken for a false positive.
constexpr CategoryFilter false_positive_filters[] = {
    {"Insecure Deserialization", {"SafeLoader"}},
    {"Code Hygiene Bug", {"/*", "=> {}"}},
    {"DOM XSS",
     {"DOMPurify.sanitize", ".innerHTML = ''", ".innerHTML=''", ".innerHTML = \"\"", "sanitize"}},
};

constexpr std::string_view severity_ranks[] = {"critical", "high", "medium"};

// Compares endings only, so any directory in front of the name is accepted.
bool never_reports(std::string_view file_name) {
    return file_name.ends_with(never_reported_suffix) || file_name.ends_with(own_source_file_name);
}

bool is_prose(std::string_view file_name) {
    return std::any_of(std::begin(prose_suffixes), std::end(prose_suffixes),
                       [&](std::string_view suffix) { return file_name.ends_with(suffix); });
}

bool is_skipped_line(std::string_view trimmed) {
    if (trimmed.empty()) return true;
    return std::any_of(std::begin(comment_openers), std::end(comment_openers),
                       [&](std::string_view opener) { return trimmed.starts_with(opener); });
}

bool is_false_positive(std::string_view category, std::string_view line) {
    for (const CategoryFilter& filter : false_positive_filters) {
        if (filter.category != category) continue;
        for (std::string_view needle : filter.needles)
            if (!needle.empty() && line.find(needle) != std::string_view::npos) return true;
    }
    return false;
}

// Rules that may match somewhere in the text, in table order; the prefilter only narrows.
std::vector<int> candidate_rules(std::string_view text, const AuditRules& rules, bool prose) {
    std::vector<int> candidates;
    bool narrowed = false;
    // Without a prebuilt set, every rule stays a candidate.
    if (rules.any_rule) {
        re2::RE2::Set::ErrorInfo info{};
        // Match returns false both for "nothing matched" and for a failed search; only info.kind
        // tells them apart.
        bool any = rules.any_rule->Match(text, &candidates, &info);
        // A search that ran out of memory narrows nothing.
        narrowed = any || info.kind == re2::RE2::Set::kNoError;
        std::sort(candidates.begin(), candidates.end());
    }
    if (!narrowed) {
        candidates.clear();
        for (std::size_t i = 0; i < rules.rules.size(); ++i)
            candidates.push_back(static_cast<int>(i));
    }
    // Runs after both paths, so the unnarrowed list loses its code-only rules for prose too.
    if (prose) std::erase_if(candidates, [&](int i) { return rules.rules[i].code_only; });
    return candidates;
}

// The defaulted comparison follows member order, so line_start must stay first: the line counting
// in scan_text relies on ascending starts.
struct LineHit {
    std::size_t line_start;
    int rule;
    auto operator<=>(const LineHit&) const = default;
};

} // namespace

std::vector<AuditFinding> scan_text(std::string_view file_name, std::string_view text,
                                    const AuditRules& rules) {
    std::vector<AuditFinding> findings;
    if (never_reports(file_name)) return findings;
    std::vector<int> candidates = candidate_rules(text, rules, is_prose(file_name));
    if (candidates.empty()) return findings;

    // Each rule's locator names the lines where it may hit; the line pattern decides.
    std::vector<LineHit> hits;
    for (int index : candidates) {
        const re2::RE2& locator = *rules.rules[static_cast<std::size_t>(index)].locator;
        std::size_t from = 0;
        re2::StringPiece match;
        // Records at most one hit per rule and line, since the search resumes after the line in
        // which the match ended.
        while (from < text.size() &&
               locator.Match(text, from, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
            std::size_t at = static_cast<std::size_t>(match.data() - text.data());
            // At offset 0, at - 1 would wrap round and search the whole text. Otherwise the search
            // starts before the match: in "ab\ncd" a match at 4 finds the break at 2, so the line
            // starts at 3.
            std::size_t previous_break =
                at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
            std::size_t line_start =
                previous_break == std::string_view::npos ? 0 : previous_break + 1;
            hits.push_back({line_start, index});
            std::size_t line_end = text.find('\n', at + match.size());
            if (line_end == std::string_view::npos) break;
            from = line_end + 1;
        }
    }
    std::sort(hits.begin(), hits.end());

    // Line breaks are counted only between one hit and the next, so no stretch of text is counted
    // twice. With hits at line starts 0 and 10 and two breaks between them, number goes from 1 to
    // 3; a second hit on the same line adds 0.
    std::uint64_t number = 1;
    std::size_t counted_to = 0;
    for (const LineHit& hit : hits) {
        number += static_cast<std::uint64_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                       text.begin() + static_cast<std::ptrdiff_t>(hit.line_start), '\n'));
        counted_to = hit.line_start;
        std::size_t end = text.find('\n', hit.line_start);
        std::string_view line = text.substr(
            hit.line_start, (end == std::string_view::npos ? text.size() : end) - hit.line_start);
        // Drops the carriage return of a CRLF ending so that a pattern anchored at the line end
        // can still match.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        std::string_view trimmed = trim_white_space(line);
        if (is_skipped_line(trimmed)) continue;
        const AuditRule& rule = rules.rules[static_cast<std::size_t>(hit.rule)];
        // The pattern and the false-positive texts see the untrimmed line; only the skip test and
        // the snippet use the trimmed one.
        if (!re2::RE2::PartialMatch(line, *rule.pattern)) continue;
        if (is_false_positive(rule.category, line)) continue;
        findings.push_back({std::string(rule.severity), std::string(rule.category),
                            std::string(rule.title), std::string(file_name), number,
                            std::string(first_scalars(trimmed, snippet_scalars)),
                            std::string(rule.fix)});
    }
    return findings;
}

bool finding_less(const AuditFinding& a, const AuditFinding& b) {
    // An unlisted severity gets the end index 3 and so sorts after "medium", which has 2.
    auto rank = [](const std::string& severity) {
        auto at = std::find(std::begin(severity_ranks), std::end(severity_ranks), severity);
        return at - std::begin(severity_ranks);
    };
    auto rank_a = rank(a.severity);
    auto rank_b = rank(b.severity);
    if (rank_a != rank_b) return rank_a < rank_b;
    int by_file = a.file.compare(b.file);
    if (by_file != 0) return by_file < 0;
    // Findings equal in severity, file and line compare as equivalent, so only a stable sort keeps
    // their rule order.
    return a.line < b.line;
}

} // namespace gwpp::security_audit
