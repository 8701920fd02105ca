/*
 * Sorts borrowed lines in parallel by computing keys for each line once and sorting entries that
 * hold those keys beside the view. make_entries fills the array, parallel_sort orders it and
 * copy_back writes the views into the caller's vector, all inside one worker pool call. The keys
 * are a shortcut only: they must agree with the orders in line_order, which settle the ties.
 */
#include "million_lines/line_sort.hpp"

#include "common/worker_pool.hpp"
#include "million_lines/line_order.hpp"
#include "million_lines/numeric_key.hpp"

#include <cstdint>
#include <memory>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace gwpp::million_lines {

constexpr std::size_t key_grain_lines = 16'384;

namespace {

// The first sixteen folded bytes, big-endian and zero-padded, decide most comparisons without
// touching the line itself; equal prefixes fall back to the full order.
struct FoldedPrefix {
    // Declaration order matters: the defaulted comparison looks at high, bytes 0 to 7, before low,
    // bytes 8 to 15.
    std::uint64_t high;
    std::uint64_t low;
    auto operator<=>(const FoldedPrefix&) const = default;
};

// Trivial, so the entry array is left uninitialised and first touched by the parallel fill.
struct LineRef {
    const char* data;
    std::size_t size;
    explicit LineRef(std::string_view line) : data(line.data()), size(line.size()) {}
    LineRef() = default;
    // Implicit, so an entry's line can go straight to compare_lines_ci and back into the vector of
    // views.
    operator std::string_view() const { return {data, size}; }
};

struct AlphaEntry {
    FoldedPrefix prefix;
    LineRef line;
};

struct NumericEntry {
    std::int64_t key;
    FoldedPrefix prefix;
    LineRef line;
};

} // namespace

// Packs eight folded bytes, the first in the top position, so integer order equals unsigned byte
// order. "Ab" from 0 gives 0x6162000000000000. Padding ties with a real NUL byte, so "a" and "a"
// followed by NUL share a word and the full comparison separates them by length.
static std::uint64_t folded_word(std::string_view line, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        unsigned char c = i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        word = (word << 8) | c;
    }
    return word;
}

static FoldedPrefix folded_prefix(std::string_view line) {
    return {folded_word(line, 0), folded_word(line, 8)};
}

// make runs on several workers at once, so it must not change shared state. Each index is written
// exactly once, before the sort reads it.
template <typename Entry, typename Make>
static std::unique_ptr<Entry[]> make_entries(const std::vector<std::string_view>& lines,
                                             Make make) {
    auto entries = std::make_unique_for_overwrite<Entry[]>(lines.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lines.size(), key_grain_lines),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i)
                              entries[i] = make(lines[i]);
                      });
    return entries;
}

// Overwriting lines in place is possible because the entries point at the text, not at elements of
// this vector.
template <typename Entry>
static void copy_back(const std::unique_ptr<Entry[]>& entries,
                      std::vector<std::string_view>& lines) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lines.size(), key_grain_lines),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i)
                              lines[i] = entries[i].line;
                      });
}

static bool alpha_less(const AlphaEntry& a, const AlphaEntry& b) {
    if (auto order = a.prefix <=> b.prefix; order != 0) return order < 0;
    return compare_lines_ci(a.line, b.line) < 0;
}

// parallel_sort is not stable, but only byte-identical lines compare equal, so their relative
// order does not show in the text.
void sort_lines_ci(std::vector<std::string_view>& lines, bool descending) {
    in_worker_pool([&] {
        auto entries = make_entries<AlphaEntry>(lines, [](std::string_view line) {
            return AlphaEntry{folded_prefix(line), LineRef(line)};
        });
        // Descending swaps the arguments instead of negating the result: a negated test would put
        // equal lines before each other, which breaks the strict weak ordering a sort requires.
        if (descending)
            tbb::parallel_sort(
                entries.get(), entries.get() + lines.size(),
                [](const AlphaEntry& a, const AlphaEntry& b) { return alpha_less(b, a); });
        else
            tbb::parallel_sort(entries.get(), entries.get() + lines.size(), alpha_less);
        copy_back(entries, lines);
    });
}

void sort_lines_numeric(std::vector<std::string_view>& lines) {
    in_worker_pool([&] {
        auto entries = make_entries<NumericEntry>(lines, [](std::string_view line) {
            return NumericEntry{numeric_line_key(line), folded_prefix(line), LineRef(line)};
        });
        tbb::parallel_sort(entries.get(), entries.get() + lines.size(),
                           [](const NumericEntry& a, const NumericEntry& b) {
                               // Lines of equal value, such as "1" and "1.0", share a key and are
                               // ordered by their text.
                               if (a.key != b.key) return a.key < b.key;
                               if (auto order = a.prefix <=> b.prefix; order != 0) return order < 0;
                               return compare_lines_ci(a.line, b.line) < 0;
                           });
        copy_back(entries, lines);
    });
}

} // namespace gwpp::million_lines
