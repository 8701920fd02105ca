#include "csv_engine/lines.hpp"

#include "common/worker_pool.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <cstring>
#include <tbb/parallel_for.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace gwpp::csv_engine {

namespace {

constexpr std::size_t reserve_divisor = 48;
constexpr std::size_t reserve_floor = 64;
constexpr std::size_t reserve_cap = 1'500'000;
// Texts below this size are split on the calling thread.
constexpr std::size_t parallel_split_bytes = std::size_t{4} << 20;
constexpr std::size_t parallel_chunk_bytes = std::size_t{8} << 20;

constexpr std::string_view lf = "\n";
constexpr std::string_view crlf = "\r\n";
constexpr std::string_view cr = "\r";

// Outside quotes only LF, CR and a double quote can change the state; the delimiter
// matters only for telling whether a quote stands at the start of a field.
std::size_t find_special(const char* b, std::size_t p, std::size_t to) {
#ifdef __SSE2__
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i quotes = _mm_set1_epi8('"');
    while (p + 16 <= to) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, crs)),
                                   _mm_cmpeq_epi8(v, quotes));
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    while (p < to && b[p] != '\n' && b[p] != '\r' && b[p] != '"')
        ++p;
    return p;
}

bool has_content(const char* b, std::size_t start, std::size_t end, char delimiter) {
    for (std::size_t i = start; i < end; ++i)
        if (!is_blank_byte(b[i]) || b[i] == delimiter) return true;
    return false;
}

// Marks a line whose start lies in an earlier chunk.
constexpr std::size_t carried_start = static_cast<std::size_t>(-1);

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
        std::size_t start = line_start;
        line_start = next;
        p = next;
        if (!emit(start, at, terminator)) break;
    }
    return {inside, line_start};
}

struct Collected {
    std::vector<LineRange> lines;
    std::string_view terminator;
};

// A retained line is kept; a carried line is always kept (it holds an opening quote).
auto collector(std::string_view text, char delimiter, Collected& out) {
    return [&out, text, delimiter](std::size_t start, std::size_t end, std::string_view term) {
        if (out.terminator.empty()) out.terminator = term;
        if (start == carried_start || has_content(text.data(), start, end, delimiter))
            out.lines.push_back({start, end});
        return true;
    };
}

// One chunk scanned twice: as it would be reached outside quotes and inside them. The
// inside scan stops as soon as it starts a retained line the outside scan also starts.
struct ChunkScan {
    Collected outside;
    ScanEnd outside_end;
    Collected inside;
    ScanEnd inside_end;
    std::size_t converged_at = static_cast<std::size_t>(-1); // index into outside.lines
};

void scan_chunk(std::string_view text, std::size_t from, std::size_t to, char delimiter,
                ChunkScan& chunk) {
    chunk.outside.lines.reserve((to - from) / reserve_divisor + 16);
    chunk.outside_end =
        scan(text, from, to, delimiter, {false, from}, collector(text, delimiter, chunk.outside));
    const auto& known = chunk.outside.lines;
    std::size_t k = 0;
    auto keep = collector(text, delimiter, chunk.inside);
    chunk.inside_end = scan(text, from, to, delimiter, {true, carried_start},
                            [&](std::size_t start, std::size_t end, std::string_view term) {
                                if (start != carried_start) {
                                    while (k < known.size() && known[k].start < start)
                                        ++k;
                                    if (k < known.size() && known[k].start == start) {
                                        if (chunk.inside.terminator.empty())
                                            chunk.inside.terminator = term;
                                        chunk.converged_at = k;
                                        return false;
                                    }
                                }
                                return keep(start, end, term);
                            });
}

} // namespace

LineList split_lines(std::string_view text, char delimiter, std::optional<std::size_t> limit) {
    if (!limit && text.size() >= parallel_split_bytes)
        return split_lines_in_chunks(text, delimiter, parallel_chunk_bytes);
    LineList result;
    std::size_t reserve =
        limit ? *limit
              : std::min(reserve_cap, std::max(reserve_floor, text.size() / reserve_divisor));
    result.lines.reserve(reserve);
    if (limit && *limit == 0) return result;
    Collected out;
    out.lines = std::move(result.lines);
    auto keep = collector(text, delimiter, out);
    ScanEnd end = scan(text, 0, text.size(), delimiter, {false, 0},
                       [&](std::size_t start, std::size_t stop, std::string_view term) {
                           keep(start, stop, term);
                           return !limit || out.lines.size() < *limit;
                       });
    bool stopped = limit && out.lines.size() >= *limit;
    if (!stopped && end.line_start < text.size() &&
        (end.inside || has_content(text.data(), end.line_start, text.size(), delimiter)))
        out.lines.push_back({end.line_start, text.size()});
    result.lines = std::move(out.lines);
    if (!out.terminator.empty()) result.terminator = out.terminator;
    return result;
}

LineList split_lines_in_chunks(std::string_view text, char delimiter, std::size_t chunk_bytes) {
    // Chunks start just after an LF, so a chunk is entered either at the start of a line
    // outside quotes or inside a quoted field that holds that LF.
    std::vector<std::size_t> bounds{0};
    chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
    for (std::size_t at = chunk_bytes; at < text.size(); at += chunk_bytes) {
        if (at <= bounds.back()) continue;
        const void* q = std::memchr(text.data() + at, '\n', text.size() - at);
        if (q == nullptr) break;
        std::size_t next = static_cast<std::size_t>(static_cast<const char*>(q) - text.data()) + 1;
        if (next >= text.size()) break;
        bounds.push_back(next);
        at = next;
    }
    bounds.push_back(text.size());
    std::size_t count = bounds.size() - 1;
    std::vector<ChunkScan> chunks(count);
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            scan_chunk(text, bounds[i], bounds[i + 1], delimiter, chunks[i]);
        });
    });

    // Stitch: follow the real state from chunk to chunk and take the matching scan.
    struct Take {
        const std::vector<LineRange>* lines;
        std::size_t begin;
        std::size_t end;
        std::size_t carried; // real start for a carried first line, or carried_start
    };
    std::vector<Take> takes;
    takes.reserve(count * 2);
    std::string_view terminator;
    bool inside = false;
    std::size_t pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ChunkScan& chunk = chunks[i];
        const Collected* first = &chunk.outside;
        ScanEnd end = chunk.outside_end;
        if (inside) {
            first = &chunk.inside;
            takes.push_back({&chunk.inside.lines, 0, chunk.inside.lines.size(), pending});
            if (chunk.converged_at != static_cast<std::size_t>(-1)) {
                takes.push_back({&chunk.outside.lines, chunk.converged_at,
                                 chunk.outside.lines.size(), carried_start});
            } else {
                end = chunk.inside_end;
            }
        } else {
            takes.push_back({&chunk.outside.lines, 0, chunk.outside.lines.size(), carried_start});
        }
        if (terminator.empty()) {
            if (!first->terminator.empty())
                terminator = first->terminator;
            else if (inside && !chunk.outside.terminator.empty() &&
                     chunk.converged_at != static_cast<std::size_t>(-1))
                terminator = chunk.outside.terminator;
        }
        if (end.line_start != carried_start) pending = end.line_start;
        inside = end.inside;
    }

    std::vector<std::size_t> offsets(takes.size() + 1, 0);
    for (std::size_t i = 0; i < takes.size(); ++i)
        offsets[i + 1] = offsets[i] + (takes[i].end - takes[i].begin);
    LineList result;
    bool tail = pending < text.size() &&
                (inside || has_content(text.data(), pending, text.size(), delimiter));
    result.lines.resize(offsets.back() + (tail ? 1 : 0));
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, takes.size(), [&](std::size_t i) {
            const Take& take = takes[i];
            std::copy(take.lines->begin() + static_cast<std::ptrdiff_t>(take.begin),
                      take.lines->begin() + static_cast<std::ptrdiff_t>(take.end),
                      result.lines.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
            if (take.carried != carried_start && take.end > take.begin &&
                result.lines[offsets[i]].start == carried_start)
                result.lines[offsets[i]].start = take.carried;
        });
    });
    if (tail) result.lines.back() = {pending, text.size()};
    if (!terminator.empty()) result.terminator = terminator;
    return result;
}

} // namespace gwpp::csv_engine
