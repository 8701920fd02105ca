#include "million_lines/email_scan.hpp"

#include "common/worker_pool.hpp"
#include "million_lines/domain_match.hpp"
#include "million_lines/line_rule.hpp"
#include "million_lines/text_case.hpp"

#include <cstdio>
#include <cstdlib>
#include <re2/re2.h>
#include <tbb/parallel_for.h>
#include <unordered_set>

namespace gwpp::million_lines {

constexpr std::string_view pattern_fault = "valid email regex";

EmailFilter prepare_email_filter(std::string_view filter) {
    std::string lowered = ascii_lower(trim_unicode_space(filter));
    EmailFilter prepared;
    if (lowered.empty()) return prepared;
    if (lowered.size() > 1 && lowered.ends_with('@')) {
        prepared.kind = EmailFilter::Kind::local_part;
        prepared.value = lowered.substr(0, lowered.find_last_not_of('@') + 1);
        return prepared;
    }
    prepared.kind = EmailFilter::Kind::domain;
    prepared.value = prepare_domain_entry(lowered).value_or(std::string());
    return prepared;
}

static bool equals_lowered(std::string_view text, std::string_view lowered) {
    return text.size() == lowered.size() && ascii_lower(text) == lowered;
}

static bool passes(std::string_view address, const EmailFilter& filter) {
    std::size_t at = address.rfind('@');
    switch (filter.kind) {
    case EmailFilter::Kind::none:
        return true;
    case EmailFilter::Kind::local_part:
        return equals_lowered(address.substr(0, at), filter.value);
    case EmailFilter::Kind::domain:
        return prepared_entry_selects(ascii_lower(address.substr(at + 1)), filter.value);
    }
    return false;
}

std::vector<std::string_view> scan_emails_chunk(const re2::RE2& pattern,
                                                std::span<const std::string_view> lines,
                                                const EmailFilter& filter) {
    std::vector<std::string_view> found;
    if (lines.empty()) return found;
    // No address holds a CR or LF, so one search over the chunk's consecutive lines finds the
    // same matches as a search line by line, with far fewer calls.
    const char* begin = lines.front().data();
    const char* end = lines.back().data() + lines.back().size();
    re2::StringPiece range(begin, static_cast<std::size_t>(end - begin));
    re2::StringPiece match;
    std::size_t at = 0;
    while (at < range.size() &&
           pattern.Match(range, at, range.size(), re2::RE2::UNANCHORED, &match, 1)) {
        std::string_view address(match.data(), match.size());
        if (passes(address, filter)) found.push_back(address);
        at = static_cast<std::size_t>(match.data() + match.size() - begin);
    }
    return found;
}

static std::vector<std::string_view> keep_first_of_each(std::vector<std::string_view> addresses) {
    std::unordered_set<std::string> seen;
    seen.reserve(addresses.size());
    std::erase_if(addresses, [&seen](std::string_view address) {
        return !seen.insert(ascii_lower(address)).second;
    });
    return addresses;
}

std::vector<std::string_view> find_emails(std::string_view text, std::string_view filter,
                                          bool deduplicate) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    re2::RE2 pattern(re2::StringPiece(email_pattern_source.data(), email_pattern_source.size()),
                     options);
    if (!pattern.ok()) {
        std::fwrite(pattern_fault.data(), 1, pattern_fault.size(), stderr);
        std::abort();
    }
    EmailFilter prepared = prepare_email_filter(filter);
    std::vector<std::string_view> lines = cut_scan_lines(text);
    std::size_t chunks = (lines.size() + email_chunk_lines - 1) / email_chunk_lines;
    std::vector<std::vector<std::string_view>> per_chunk(chunks);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            std::span<const std::string_view> chunk(lines);
            std::size_t first = c * email_chunk_lines;
            per_chunk[c] = scan_emails_chunk(
                pattern, chunk.subspan(first, std::min(email_chunk_lines, lines.size() - first)),
                prepared);
        });
    });
    std::vector<std::string_view> addresses;
    std::size_t total = 0;
    for (const auto& found : per_chunk)
        total += found.size();
    addresses.reserve(total);
    for (const auto& found : per_chunk)
        addresses.insert(addresses.end(), found.begin(), found.end());
    return deduplicate ? keep_first_of_each(std::move(addresses)) : addresses;
}

} // namespace gwpp::million_lines
