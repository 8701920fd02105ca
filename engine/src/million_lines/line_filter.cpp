/*
 * Keeps or drops lines by regular expression, exact substring or case-folded substring.
 * filter_lines chooses the test and passes keep_where a factory rather than the test itself, so
 * each range of lines gets its own test and mutable state is not shared between workers. The
 * returned vector is the incoming one, compacted, and its views still point into the caller's
 * text.
 */
#include "million_lines/line_filter.hpp"

#include "common/worker_pool.hpp"
#include "million_lines/text_case.hpp"

#include <cstdint>
#include <re2/re2.h>
#include <string>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

namespace gwpp::million_lines {

constexpr std::string_view invalid_pattern_prefix = "Invalid regular expression: ";
constexpr std::string_view ignore_case_flag = "(?i)";
constexpr std::size_t filter_grain_lines = 4096;

// Marks each line in parallel, then compacts the kept ones in input order.
template <typename Matches>
static std::vector<std::string_view> keep_where(std::vector<std::string_view> lines,
                                                bool keep_matching, Matches matches) {
    // One byte per line, not vector<bool>: packed bits would make workers race when they write
    // neighbouring flags.
    std::vector<std::uint8_t> kept(lines.size());
    in_worker_pool([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lines.size(), filter_grain_lines),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              // Called on the worker that runs the range, so copies.local() picks
                              // that worker's matcher.
                              auto test = matches();
                              for (std::size_t i = r.begin(); i != r.end(); ++i)
                                  kept[i] = test(lines[i]) == keep_matching;
                          });
    });
    // count never passes i, so compacting in place overwrites only lines already examined. With
    // flags 1, 0, 1 the third line moves to slot 1 and the size becomes 2.
    std::size_t count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (kept[i]) lines[count++] = lines[i];
    lines.resize(count);
    return lines;
}

static RE2::Options pattern_options() {
    RE2::Options options; // Perl-like syntax, UTF-8
    options.set_log_errors(false);
    return options;
}

Result<std::vector<std::string_view>> filter_lines(std::vector<std::string_view> lines,
                                                   const LineQuery& query, bool keep_matching) {
    if (query.use_regex) {
        // The flag becomes part of the source so that the per-worker copies, compiled from the
        // same string, ignore case too.
        std::string source(query.case_sensitive ? "" : ignore_case_flag);
        source += query.query;
        // Compiled once up front so that a bad pattern returns a failure before any worker starts.
        RE2 pattern(source, pattern_options());
        if (!pattern.ok()) return fail(std::string(invalid_pattern_prefix) + pattern.error());
        // Every worker matches with its own copy: a shared matcher serialises the workers on
        // its cache lock at every line.
        tbb::enumerable_thread_specific<RE2> copies(source, pattern_options());
        return keep_where(std::move(lines), keep_matching, [&copies] {
            return [&copy = copies.local()](std::string_view line) {
                return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), copy);
            };
        });
    }
    if (query.case_sensitive) {
        return keep_where(std::move(lines), keep_matching, [&query] {
            return [needle = query.query](std::string_view line) {
                // An empty needle is found in every line, so keep_matching then selects all lines
                // or none.
                return line.find(needle) != std::string_view::npos;
            };
        });
    }
    // The query is folded once, and each line is folded before the search so that both sides
    // compare alike.
    std::string needle = unicode_lower(query.query);
    return keep_where(std::move(lines), keep_matching, [&needle] {
        // One folding buffer per range of lines, reused line after line.
        return [&needle, folded = std::string()](std::string_view line) mutable {
            unicode_lower_into(line, folded);
            return folded.find(needle) != std::string::npos;
        };
    });
}

} // namespace gwpp::million_lines
