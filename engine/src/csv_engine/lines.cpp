/*
 * Splits a text into byte ranges, one per logical line, where a line break inside a quoted field
 * does not end the line. Both ways of splitting share one state machine, scan, which carries the
 * quote state and the start of the unfinished line. Small or limited texts are scanned once from
 * front to back. Large ones are cut into chunks that are first counted in parallel from both
 * possible quote states; a sequential pass then picks the true state of each, and a second
 * parallel scan writes the ranges into their final places.
 */
#include "csv_engine/lines.hpp"

#include "common/worker_pool.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <tbb/parallel_for.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace gwpp::csv_engine {

namespace {

// One line per 48 bytes is the guess for sizing the result: 48,000 bytes reserve 1000 entries, and
// small texts reserve 64. A wrong guess costs memory or a regrowth, not correctness.
constexpr std::size_t reserve_divisor = 48;
constexpr std::size_t reserve_floor = 64;
constexpr std::size_t reserve_cap = 1'500'000;
// Texts below this size are split on the calling thread.
constexpr std::size_t parallel_split_bytes = std::size_t{4} << 20;
constexpr std::size_t parallel_chunk_bytes = std::size_t{8} << 20;

// Terminators are reported as views of these literals, so they stay valid after the text is gone.
constexpr std::string_view lf = "\n";
constexpr std::string_view crlf = "\r\n";
constexpr std::string_view cr = "\r";

// Outside quotes only LF, CR and a double quote can change the state; the delimiter
// matters only for telling whether a quote stands at the start of a field.
constexpr bool is_special(char c) {
    return c == '\n' || c == '\r' || c == '"';
}

// Returns the first special byte in [p, to), or to when there is none.
std::size_t find_special_sse2(const char* b, std::size_t p, std::size_t to) {
#ifdef __SSE2__
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i quotes = _mm_set1_epi8('"');
    // Only whole blocks that end at or before to are loaded, so nothing past the range is read.
    while (p + 16 <= to) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, crs)),
                                   _mm_cmpeq_epi8(v, quotes));
        int mask = _mm_movemask_epi8(hit);
        // Bit k of the mask stands for byte k of the block, so the lowest set bit is the earliest
        // hit: a mask of binary 1000 gives p + 3.
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    while (p < to && !is_special(b[p]))
        ++p;
    return p;
}

#ifdef __x86_64__
// The target attribute allows AVX2 instructions in this function alone, so it must be called only
// after the CPU check in find_special.
__attribute__((target("avx2"))) std::size_t find_special_avx2(const char* b, std::size_t p,
                                                              std::size_t to) {
    const __m256i lfs = _mm256_set1_epi8('\n');
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i quotes = _mm256_set1_epi8('"');
    while (p + 32 <= to) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + p));
        __m256i hit =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, lfs), _mm256_cmpeq_epi8(v, crs)),
                            _mm256_cmpeq_epi8(v, quotes));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 32;
    }
    // Fewer than 32 bytes are left, which the narrower search finishes.
    return find_special_sse2(b, p, to);
}

const bool cpu_has_avx2 = __builtin_cpu_supports("avx2");
#endif

std::size_t find_special(const char* b, std::size_t p, std::size_t to) {
#ifdef __x86_64__
    if (cpu_has_avx2) return find_special_avx2(b, p, to);
#endif
    return find_special_sse2(b, p, to);
}

// The delimiter counts as content even when it is itself a blank byte: a line of two TABs is a row
// of three empty fields in a TAB-separated text, but a blank line in a comma-separated one.
bool has_content(const char* b, std::size_t start, std::size_t end, char delimiter) {
    for (std::size_t i = start; i < end; ++i)
        if (!is_blank_byte(b[i]) || b[i] == delimiter) return true;
    return false;
}

// Marks a line whose start lies in an earlier chunk.
constexpr std::size_t carried_start = static_cast<std::size_t>(-1);

// Serves both as the state a scan is entered with and as the state it leaves, so one chunk's end
// can feed the next.
struct ScanEnd {
    bool inside = false;
    std::size_t line_start = 0;
};

// Scans [from, to) of text from the given state. emit(start, end, terminator) is called for
// every terminated line (blank ones included) and returns false to stop.
template <typename Emit>
ScanEnd scan(std::string_view text, std::size_t from, std::size_t to, char delimiter, ScanEnd state,
             Emit&& emit) {
    const char* b = text.data();
    const std::size_t n = text.size();
    std::size_t p = from;
    bool inside = state.inside;
    std::size_t line_start = state.line_start;
    while (p < to) {
        if (inside) {
            const void* q = std::memchr(b + p, '"', to - p);
            // The quote is still open at the end of the range, so inside stays true in the
            // returned state.
            if (q == nullptr) {
                p = to;
                break;
            }
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - b);
            if (at + 1 < n && b[at + 1] == '"') {
                p = at + 2;
            } else {
                inside = false;
                p = at + 1;
            }
            continue;
        }
        std::size_t at = find_special(b, p, to);
        if (at >= to) {
            p = to;
            break;
        }
        if (b[at] == '"') {
            // The line start is tested first, so the byte before the text is not read when a quote
            // stands at offset 0.
            if (at == line_start || b[at - 1] == delimiter) inside = true;
            p = at + 1;
            continue;
        }
        std::size_t next = at + 1;
        std::string_view terminator = lf;
        if (b[at] == '\r') {
            if (next < n && b[next] == '\n') {
                ++next;
                terminator = crlf;
            } else {
                terminator = cr;
            }
        }
        // The state moves to the next line before emit is called, so a scan stopped by emit
        // returns a start behind the line just reported.
        std::size_t start = line_start;
        line_start = next;
        p = next;
        if (!emit(start, at, terminator)) break;
    }
    // An unterminated last line is not emitted; the caller finds it from line_start.
    return {inside, line_start};
}

// What a chunk gives when entered in one state: its retained lines, first terminator and end.
struct ChunkOutcome {
    std::size_t retained = 0;
    std::string_view terminator;
    ScanEnd end;
};

ChunkOutcome count_chunk(std::string_view text, std::size_t from, std::size_t to, char delimiter,
                         ScanEnd entry) {
    ChunkOutcome outcome;
    outcome.end =
        scan(text, from, to, delimiter, entry,
             [&](std::size_t start, std::size_t end, std::string_view term) {
                 if (outcome.terminator.empty()) outcome.terminator = term;
                 // A carried line was entered inside quotes, so it holds at least the opening
                 // quote and is kept without looking at its bytes. This test must match the one in
                 // the second sweep.
                 if (start == carried_start || has_content(text.data(), start, end, delimiter))
                     ++outcome.retained;
                 return true;
             });
    return outcome;
}

} // namespace

LineList split_lines(std::string_view text, char delimiter, std::optional<std::size_t> limit) {
    // A split with a limit stays sequential, because it can stop as soon as enough lines are
    // found.
    if (!limit && text.size() >= parallel_split_bytes)
        return split_lines_in_chunks(text, delimiter, parallel_chunk_bytes);
    LineList result;
    std::size_t reserve =
        limit ? *limit
              : std::min(reserve_cap, std::max(reserve_floor, text.size() / reserve_divisor));
    result.lines.reserve(reserve);
    // The callback below adds a line before it compares with the limit, so a limit of 0 would
    // otherwise yield one line.
    if (limit && *limit == 0) return result;
    std::string_view terminator;
    ScanEnd end = scan(text, 0, text.size(), delimiter, {false, 0},
                       [&](std::size_t start, std::size_t stop, std::string_view term) {
                           if (terminator.empty()) terminator = term;
                           if (has_content(text.data(), start, stop, delimiter))
                               result.lines.push_back({start, stop});
                           return !limit || result.lines.size() < *limit;
                       });
    bool stopped = limit && result.lines.size() >= *limit;
    // The text may end without a terminator: "a\nb" gives {0, 1} from the scan and {2, 3} here.
    // After a stop at the limit the rest is not a last line and is left out.
    if (!stopped && end.line_start < text.size() &&
        (end.inside || has_content(text.data(), end.line_start, text.size(), delimiter)))
        result.lines.push_back({end.line_start, text.size()});
    if (!terminator.empty()) result.terminator = terminator;
    return result;
}

LineList split_lines_in_chunks(std::string_view text, char delimiter, std::size_t chunk_bytes) {
    // Chunks start just after an LF, so a chunk is entered either at the start of a line
    // outside quotes or inside a quoted field that holds that LF.
    std::vector<std::size_t> bounds{0};
    // With a size of 0 the loop below would not advance.
    chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
    for (std::size_t at = chunk_bytes; at < text.size(); at += chunk_bytes) {
        if (at <= bounds.back()) continue;
        const void* q = std::memchr(text.data() + at, '\n', text.size() - at);
        // Without another LF the rest stays one chunk, so a text that uses CR alone is not
        // divided. Cutting after an LF also means that a CR LF pair is not split between chunks.
        if (q == nullptr) break;
        std::size_t next = static_cast<std::size_t>(static_cast<const char*>(q) - text.data()) + 1;
        if (next >= text.size()) break;
        bounds.push_back(next);
        // The next chunk is measured from the actual cut. With chunk_bytes 4, "ab\ncd\nef\n" is
        // cut at 6 and gives the bounds 0, 6, 9.
        at = next;
    }
    bounds.push_back(text.size());
    const std::size_t count = bounds.size() - 1;

    // First sweep: each chunk counted from both entry states, storing nothing.
    std::vector<std::array<ChunkOutcome, 2>> outcomes(count);
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            outcomes[i][0] =
                count_chunk(text, bounds[i], bounds[i + 1], delimiter, {false, bounds[i]});
            outcomes[i][1] =
                count_chunk(text, bounds[i], bounds[i + 1], delimiter, {true, carried_start});
        });
    });

    // Follow the real state from chunk to chunk: where each starts writing, and the start of
    // a line carried into it.
    struct Entry {
        bool inside;
        std::size_t carried_from;
        std::size_t offset;
    };
    std::vector<Entry> entries(count);
    std::string_view terminator;
    bool inside = false;
    std::size_t pending = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The running total is the chunk's first output slot: retained counts of 3, 0 and 5 give
        // offsets 0, 3 and 3, and a total of 8.
        entries[i] = {inside, pending, total};
        const ChunkOutcome& outcome = outcomes[i][inside ? 1 : 0];
        total += outcome.retained;
        if (terminator.empty()) terminator = outcome.terminator;
        // A chunk that lies wholly within one quoted field ends no line, so pending keeps the
        // start found in an earlier chunk.
        if (outcome.end.line_start != carried_start) pending = outcome.end.line_start;
        inside = outcome.end.inside;
    }
    bool tail = pending < text.size() &&
                (inside || has_content(text.data(), pending, text.size(), delimiter));

    // Second sweep: each chunk scanned once more from its real state, writing in place.
    LineList result;
    // Sized once before the sweep, so tasks write to separate slots without moving the storage.
    // The sweep must keep exactly the lines that were counted, or slots would be left unset or
    // overrun.
    result.lines.resize(total + (tail ? 1 : 0));
    LineRange* out = result.lines.data();
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            const Entry& entry = entries[i];
            std::size_t k = entry.offset;
            scan(text, bounds[i], bounds[i + 1], delimiter,
                 {entry.inside, entry.inside ? carried_start : bounds[i]},
                 [&](std::size_t start, std::size_t end, std::string_view) {
                     if (start == carried_start)
                         out[k++] = {entry.carried_from, end};
                     else if (has_content(text.data(), start, end, delimiter))
                         out[k++] = {start, end};
                     return true;
                 });
        });
    });
    if (tail) result.lines.back() = {pending, text.size()};
    if (!terminator.empty()) result.terminator = terminator;
    return result;
}

} // namespace gwpp::csv_engine
