/*
 * Turns the filter text into a test mode and a lower-cased needle, then collects the indexes of
 * the rows that contain it. Rows are handled in chunks of 16,384; each chunk fills its own vector,
 * and the vectors are joined in chunk order, so the result is ascending without locks. An ASCII
 * needle is searched in one sweep over the raw text and its hits are mapped back to rows, while
 * the two Unicode modes test row by row. The filter must come from make_row_filter, because the
 * byte search needs a needle that is lower-cased and not empty.
 */
#include "csv_engine/row_filter.hpp"

#include "common/worker_pool.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/lower_case.hpp"
#include "csv_engine/utf8_text.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <numeric>
#include <tbb/parallel_for.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace gwpp::csv_engine {

namespace {

constexpr std::size_t rows_per_chunk = 16'384;

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Next position at or after p where the needle may start: its first and last bytes match
// in either case. Candidates are then checked whole.
std::size_t next_candidate(const char* b, std::size_t p, std::size_t end, std::string_view needle) {
    // An empty needle would wrap around here; make_row_filter gives that case the mode Everything,
    // which never searches.
    const std::size_t last = needle.size() - 1;
    if (p + last >= end) return end;
    // With end 10 and a needle of 3 bytes, last is 2 and stop is 8: the final candidate 7 has its
    // last byte at 9.
    const std::size_t stop = end - last; // candidates lie in [p, stop)
#ifdef __SSE2__
    // The needle is already lower-case, so only its upper-case form has to be derived; for a digit
    // or sign both forms are the same byte.
    const __m128i first_lower = _mm_set1_epi8(needle.front());
    const __m128i first_upper = _mm_set1_epi8(ascii_upper(needle.front()));
    const __m128i last_lower = _mm_set1_epi8(needle.back());
    const __m128i last_upper = _mm_set1_epi8(ascii_upper(needle.back()));
    // The second load starts last bytes further on. This bound keeps its final byte, p + last +
    // 15, below end.
    while (p + 16 <= stop) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
        __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p + last));
        __m128i hit = _mm_and_si128(
            _mm_or_si128(_mm_cmpeq_epi8(a, first_lower), _mm_cmpeq_epi8(a, first_upper)),
            _mm_or_si128(_mm_cmpeq_epi8(z, last_lower), _mm_cmpeq_epi8(z, last_upper)));
        int mask = _mm_movemask_epi8(hit);
        // The lowest set bit is the earliest position in the block, so no candidate is jumped
        // over.
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    // Takes the fewer than 16 positions left over, or all of them when SSE2 is missing.
    for (; p < stop; ++p)
        if (ascii_lower(b[p]) == needle.front() && ascii_lower(b[p + last]) == needle.back())
            return p;
    return end;
}

bool matches_at(const char* b, std::size_t p, std::string_view needle) {
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (ascii_lower(b[p + k]) != needle[k]) return false;
    return true;
}

// Searches the text the rows cover in one sweep and maps every hit to its row.
void filter_ascii(std::string_view text, std::span<const LineRange> rows, std::size_t first,
                  std::string_view needle, std::vector<std::size_t>& out) {
    // The sweep relies on rows in ascending text order: p and i only move forward.
    if (rows.empty()) return;
    const char* b = text.data();
    const std::size_t end = rows.back().end;
    std::size_t p = rows.front().start;
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t at = next_candidate(b, p, end, needle);
        if (at >= end) return;
        if (!matches_at(b, at, needle)) {
            p = at + 1;
            continue;
        }
        // Skips rows that end before the hit does. With rows [0, 5) and [6, 12), a two-byte hit at
        // 4 ends at 6, so the first row is passed over.
        while (i < rows.size() && rows[i].end < at + needle.size())
            ++i;
        if (i == rows.size()) return;
        // The hit starts before the row that could hold its end, so it crosses a row boundary or
        // lies between rows. In the example above, 4 is below 6 and the search goes on from 5.
        if (at < rows[i].start) {
            p = at + 1;
            continue;
        }
        out.push_back(first + i);
        ++i;
        // One hit is enough for a row. Jumping to the next row's start keeps a row from being
        // listed twice and saves scanning its remaining bytes.
        if (i < rows.size()) p = rows[i].start;
    }
}

bool line_matches_unicode(std::string_view line, std::string_view needle) {
    // Lower-casing ASCII never yields a non-ASCII character, so such a line cannot match.
    if (is_ascii(line)) return false;
    return unicode_lower(decode_lossy(line)).find(needle) != std::string::npos;
}

// Each field is parsed before the test, so a quote in the needle is compared with field content
// and not with the quoting of the raw line. A match cannot span two fields here.
bool fields_match(std::string_view line, char delimiter, std::string_view needle) {
    for (const std::string& field : parse_line(line, delimiter))
        if (unicode_lower(field).find(needle) != std::string::npos) return true;
    return false;
}

} // namespace

RowFilter make_row_filter(std::string_view filter) {
    RowFilter result;
    result.needle = unicode_lower(std::string(trim_white_space(filter)));
    // The quote test comes before the ASCII test, so a filter with both a quote and non-ASCII
    // characters is tested per field. Both tests look at the lower-cased needle, the form that is
    // searched for.
    if (result.needle.empty())
        result.mode = FilterMode::Everything;
    else if (result.needle.find('"') != std::string::npos)
        result.mode = FilterMode::FieldUnicode;
    else if (!is_ascii(result.needle))
        result.mode = FilterMode::LineUnicode;
    else
        result.mode = FilterMode::LineAscii;
    return result;
}

void filter_rows_chunk(std::string_view text, std::span<const LineRange> rows, std::size_t first,
                       char delimiter, const RowFilter& filter, std::vector<std::size_t>& out) {
    switch (filter.mode) {
    case FilterMode::Everything:
        for (std::size_t i = 0; i < rows.size(); ++i)
            out.push_back(first + i);
        return;
    case FilterMode::LineAscii:
        filter_ascii(text, rows, first, filter.needle, out);
        return;
    case FilterMode::LineUnicode:
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (line_matches_unicode(line_text(text, rows[i]), filter.needle))
                out.push_back(first + i);
        return;
    case FilterMode::FieldUnicode:
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (fields_match(line_text(text, rows[i]), delimiter, filter.needle))
                out.push_back(first + i);
        return;
    }
}

RowIndexes filter_rows(std::string_view text, std::span<const LineRange> rows, char delimiter,
                       const RowFilter& filter) {
    RowIndexes passing;
    if (filter.mode == FilterMode::Everything) {
        // The new elements are uninitialised; the ranges below cover each of them once, and every
        // index equals its own position.
        passing.resize(rows.size());
        gwpp::in_worker_pool([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, rows.size(), rows_per_chunk),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    std::iota(passing.begin() + static_cast<std::ptrdiff_t>(r.begin()),
                              passing.begin() + static_cast<std::ptrdiff_t>(r.end()), r.begin());
                });
        });
        return passing;
    }
    // Rounds up: 40,000 rows give 3 chunks, the last with 7,232 rows. No rows give no chunks and
    // an empty result.
    std::size_t chunks = (rows.size() + rows_per_chunk - 1) / rows_per_chunk;
    std::vector<std::vector<std::size_t>> found(chunks);
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            std::size_t begin = c * rows_per_chunk;
            std::size_t count = std::min(rows_per_chunk, rows.size() - begin);
            // The text is passed whole because row ranges are offsets into it. Passing begin as
            // first turns local indexes into global ones: row 5 of chunk 2 is reported as 32,773.
            filter_rows_chunk(text, rows.subspan(begin, count), begin, delimiter, filter, found[c]);
        });
    });
    // Running totals give each chunk its place in the result: sizes 3, 0 and 5 give offsets 0, 3,
    // 3 and 8. The target ranges do not overlap, so the copies can run at once.
    std::vector<std::size_t> offsets(chunks + 1, 0);
    for (std::size_t c = 0; c < chunks; ++c)
        offsets[c + 1] = offsets[c] + found[c].size();
    passing.resize(offsets.back());
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            std::copy(found[c].begin(), found[c].end(),
                      passing.begin() + static_cast<std::ptrdiff_t>(offsets[c]));
        });
    });
    return passing;
}

} // namespace gwpp::csv_engine
