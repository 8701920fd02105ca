/*
 * Finds e-mail addresses by cutting the text into units that end at line feeds, scanning the units
 * in parallel and joining their results in text order. The filter is prepared once and only read
 * by the workers. Repeats are dropped last, on the calling thread, after the filter has been
 * applied. The results are views, so the text must outlive them.
 */
#include "million_lines/email_scan.hpp"

#include "common/worker_pool.hpp"
#include "million_lines/domain_match.hpp"
#include "million_lines/text_case.hpp"

#include <cstdio>
#include <cstdlib>
#include <re2/re2.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <unordered_set>

namespace gwpp::million_lines {

constexpr std::string_view pattern_fault = "valid email regex";

EmailFilter prepare_email_filter(std::string_view filter) {
    std::string lowered = ascii_lower(trim_unicode_space(filter));
    EmailFilter prepared;
    if (lowered.empty()) return prepared;
    // The size test sends "@" alone to the domain branch, where its value becomes empty.
    if (lowered.size() > 1 && lowered.ends_with('@')) {
        prepared.kind = EmailFilter::Kind::local_part;
        // Strips every trailing at sign: "bob@@" gives "bob". For "@@" the search returns npos,
        // which plus one wraps to 0, so the value is empty and equals no local part the pattern
        // can find.
        prepared.value = lowered.substr(0, lowered.find_last_not_of('@') + 1);
        return prepared;
    }
    prepared.kind = EmailFilter::Kind::domain;
    prepared.value = prepare_domain_entry(lowered).value_or(std::string());
    return prepared;
}

// Comparing sizes first avoids building a lowered copy when the lengths already differ.
static bool equals_lowered(std::string_view text, std::string_view lowered) {
    return text.size() == lowered.size() && ascii_lower(text) == lowered;
}

static bool passes(std::string_view address, const EmailFilter& filter) {
    // The address pattern admits exactly one at sign, so it is found here and both substr calls
    // below stay in range.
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

std::vector<std::string_view> scan_emails_chunk(const re2::RE2& pattern, std::string_view range,
                                                const EmailFilter& filter) {
    std::vector<std::string_view> found;
    // No address holds a CR or LF, so one search over many lines finds the same matches as a
    // search line by line, with far fewer calls.
    re2::StringPiece text(range.data(), range.size());
    re2::StringPiece match;
    std::size_t at = 0;
    while (at < text.size() &&
           pattern.Match(text, at, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
        std::string_view address(match.data(), match.size());
        if (passes(address, filter)) found.push_back(address);
        at = static_cast<std::size_t>(match.data() + match.size() - text.data());
    }
    return found;
}

// Where the scanning units start: after the first line feed at or past each unit's size.
static std::vector<std::size_t> chunk_starts(std::string_view text) {
    // Unit c runs from starts[c] to starts[c + 1], with the text size as the closing entry. An
    // empty text gives {0, 0}, which is one empty unit.
    std::vector<std::size_t> starts{0};
    while (starts.back() + email_chunk_bytes < text.size()) {
        std::size_t feed = text.find('\n', starts.back() + email_chunk_bytes);
        // Without another line feed the remainder stays one unit, however long; a feed that ends
        // the text would only open an empty unit.
        if (feed == std::string_view::npos || feed + 1 == text.size()) break;
        starts.push_back(feed + 1);
    }
    starts.push_back(text.size());
    return starts;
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
    // The pattern is a constant, so a failure here cannot come from the request and ends the
    // process.
    if (!pattern.ok()) {
        std::fwrite(pattern_fault.data(), 1, pattern_fault.size(), stderr);
        std::abort();
    }
    EmailFilter prepared = prepare_email_filter(filter);
    const std::vector<std::size_t> starts = chunk_starts(text);
    const std::size_t chunks = starts.size() - 1;
    // Each unit writes only its own slot, which needs no lock and keeps text order whichever unit
    // finishes first.
    std::vector<std::vector<std::string_view>> per_chunk(chunks);
    // Every worker matches with its own copy: a shared matcher serialises the workers on its
    // cache lock at every search.
    tbb::enumerable_thread_specific<re2::RE2> copies(pattern.pattern(), options);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            per_chunk[c] = scan_emails_chunk(
                copies.local(), text.substr(starts[c], starts[c + 1] - starts[c]), prepared);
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
