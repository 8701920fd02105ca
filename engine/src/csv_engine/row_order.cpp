/*
 * Sorts row indexes by one column through keys computed beforehand, so comparing two rows never
 * parses CSV again. make_sort_keys extracts and lower-cases the fields in parallel chunks,
 * merge_sort orders the keys with a scratch buffer of the same size, and sort_rows writes the row
 * numbers back into order. Keys point into the source text or into a chunk's arena, so both must
 * outlive the sort, and an arena must not change once its pointers are set.
 */
#include "csv_engine/row_order.hpp"

#include "common/worker_pool.hpp"
#include "csv_engine/decimal.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/lower_case.hpp"
#include "csv_engine/utf8_text.hpp"
#include "csv_engine/white_space.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace gwpp::csv_engine {

namespace {

constexpr std::size_t keys_per_chunk = 65'536;
constexpr std::size_t sequential_sort_keys = 32'768;
constexpr std::size_t sequential_merge_keys = 65'536;

// Any byte from 0x80 up counts, because a single byte cannot tell whether its character has a
// lower-case form.
bool needs_lowering(std::string_view raw) {
    for (char c : raw)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::optional<double> number_of(std::string_view lowered) {
    std::string_view t = trim_white_space(lowered);
    if (t.empty()) return std::nullopt;
    char c = t.front();
    // A cheap look at the first character spares most text the number parser and keeps words such
    // as "nan" as text. A blank field is text too, not zero.
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return std::nullopt;
    return parse_finite_decimal(t);
}

// The lower-cased field either stays in the source text (plain ASCII, nothing to fold) or
// is stored in the chunk's arena; arena offsets become pointers once the chunk is done.
struct PendingText {
    bool in_arena;
    std::size_t offset;
    std::size_t length;
    const char* direct;
};

PendingText key_text(std::string_view line, char delimiter, std::size_t column,
                     std::string& arena) {
    auto raw = raw_field_at(line, delimiter, column);
    // A row without this column gets an empty key. It still carries a pointer, because
    // compare_keys hands it to memcmp even when the length is 0.
    if (!raw) return {false, 0, 0, line.data()};
    std::string_view bytes = raw->raw;
    // The direct path skips unquote_field, so the closing quote is cut here. A field with doubled
    // quotes cannot be fixed by trimming, since bytes inside it must go, and takes the arena path
    // instead.
    if (raw->opened_with_quote && !raw->had_doubled_quote && bytes.ends_with('"'))
        bytes.remove_suffix(1);
    bool plain = !raw->opened_with_quote || !raw->had_doubled_quote;
    if (plain && !needs_lowering(bytes)) return {false, 0, bytes.size(), bytes.data()};
    std::string text = unquote_field(raw->raw, raw->opened_with_quote, raw->had_doubled_quote);
    std::string lowered = unicode_lower(text);
    // An offset is kept because appending later fields may move the arena's storage.
    std::size_t offset = arena.size();
    arena += lowered;
    return {true, offset, lowered.size(), nullptr};
}

// Both inputs must be sorted, and out needs room for all their keys without overlapping them.
template <typename Less>
void parallel_merge(SortKey* a, SortKey* a_end, SortKey* b, SortKey* b_end, SortKey* out,
                    const Less& less) {
    std::size_t na = static_cast<std::size_t>(a_end - a);
    std::size_t nb = static_cast<std::size_t>(b_end - b);
    if (na + nb <= sequential_merge_keys) {
        std::merge(a, a_end, b, b_end, out, less);
        return;
    }
    // Halving the larger side guarantees progress: each half of the work loses about a quarter of
    // the keys or more, however lopsided the split of the other side is.
    if (na < nb) {
        std::swap(a, b);
        std::swap(a_end, b_end);
        std::swap(na, nb);
    }
    // Splitting by binary search keeps every key exactly once, whatever the comparison does.
    SortKey* a_mid = a + na / 2;
    SortKey* b_mid = std::lower_bound(b, b_end, *a_mid, less);
    // The left half fills exactly the space before this point. With 60,000 keys in a and b_mid at
    // 10,000, the right half starts at 30,000 + 10,000 = 40,000.
    SortKey* out_mid = out + (a_mid - a) + (b_mid - b);
    tbb::parallel_invoke([&] { parallel_merge(a, a_mid, b, b_mid, out, less); },
                         [&] { parallel_merge(a_mid, a_end, b_mid, b_end, out_mid, less); });
}

// Sorts keys[0, n) using buffer[0, n); per-range stable sorts (merge based) and merges.
template <typename Less>
void merge_sort(SortKey* keys, SortKey* buffer, std::size_t n, const Less& less) {
    if (n <= sequential_sort_keys) {
        std::stable_sort(keys, keys + n, less);
        return;
    }
    std::size_t half = n / 2;
    // The halves use separate parts of both arrays, so they can run at once. 100,000 keys are
    // halved twice, into four stable sorts of 25,000.
    tbb::parallel_invoke([&] { merge_sort(keys, buffer, half, less); },
                         [&] { merge_sort(keys + half, buffer + half, n - half, less); });
    parallel_merge(keys, keys + half, keys + half, keys + n, buffer, less);
    // Merging cannot be done in place, so the result is copied back; each level of the recursion
    // can then expect its sorted halves in keys.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, sequential_merge_keys),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          std::copy(buffer + r.begin(), buffer + r.end(), keys + r.begin());
                      });
}

} // namespace

int compare_keys(const SortKey& a, const SortKey& b) {
    if (a.numeric && b.numeric) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    // Because the first byte is the highest, comparing the integers gives byte order: "abc" starts
    // 0x616263 and sorts before "b", 0x62. Equal heads settle nothing, as longer texts may differ
    // after byte 8 and padding looks like real zero bytes.
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    int c = std::memcmp(a.text, b.text, std::min(a.length, b.length));
    if (c != 0) return c;
    // When one text is the start of the other, the shorter one comes first.
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

SortKeys make_sort_keys(std::string_view text, std::span<const LineRange> rows,
                        std::span<const std::size_t> order, char delimiter, std::size_t column) {
    SortKeys result;
    result.keys.resize(order.size());
    std::size_t chunks = (order.size() + keys_per_chunk - 1) / keys_per_chunk;
    // Sized before any pointer is taken: resizing later could move short strings, whose bytes may
    // sit inside the string object itself.
    result.arenas.resize(chunks);
    gwpp::in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            std::size_t begin = c * keys_per_chunk;
            std::size_t end = std::min(order.size(), begin + keys_per_chunk);
            std::string& arena = result.arenas[c];
            std::vector<PendingText> pending(end - begin);
            // The first pass lets the arena grow to its final size; only the second pass takes
            // pointers into it.
            for (std::size_t k = begin; k < end; ++k) {
                std::size_t row = order[k];
                pending[k - begin] = key_text(line_text(text, rows[row]), delimiter, column, arena);
                result.keys[k].row = row;
            }
            for (std::size_t k = begin; k < end; ++k) {
                const PendingText& p = pending[k - begin];
                SortKey& key = result.keys[k];
                key.text = p.in_arena ? arena.data() + p.offset : p.direct;
                key.length = static_cast<std::uint32_t>(
                    std::min<std::size_t>(p.length, std::numeric_limits<std::uint32_t>::max()));
                key.head = 0;
                // Shorter texts are padded with zeros without reading past their end. The unsigned
                // cast keeps bytes from 0x80 up from spreading sign bits over the head.
                for (std::size_t i = 0; i < 8; ++i)
                    key.head = (key.head << 8) |
                               (i < p.length ? static_cast<unsigned char>(key.text[i]) : 0u);
                auto number = number_of(std::string_view(key.text, p.length));
                key.numeric = number.has_value();
                key.number = number.value_or(0);
            }
        });
    });
    return result;
}

void sort_rows(std::string_view text, std::span<const LineRange> rows, char delimiter,
               std::size_t column, bool descending, RowIndexes& order) {
    if (order.size() < 2) return;
    SortKeys keys = make_sort_keys(text, rows, order, delimiter, column);
    auto less = [descending](const SortKey& a, const SortKey& b) {
        int c = compare_keys(a, b);
        // Descending order flips the test and stays strict, so equal keys are not less than each
        // other in either direction.
        return descending ? c > 0 : c < 0;
    };
    UninitializedVector<SortKey> buffer(keys.keys.size());
    gwpp::in_worker_pool(
        [&] { merge_sort(keys.keys.data(), buffer.data(), keys.keys.size(), less); });
    gwpp::in_worker_pool([&] {
        // order is read while the keys are built and overwritten only now, when each key carries
        // its own row.
        tbb::parallel_for(std::size_t{0}, order.size(),
                          [&](std::size_t k) { order[k] = keys.keys[k].row; });
    });
}

} // namespace gwpp::csv_engine
