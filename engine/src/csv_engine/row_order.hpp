#pragma once
// The page's sort by one column: one key per row, compared pairwise (numbers as numbers,
// everything else as lower-cased text), sorted by a parallel merge sort.

#include "csv_engine/lines.hpp"
#include "csv_engine/row_filter.hpp"
#include "csv_engine/uninitialized_vector.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::csv_engine {

struct SortKey {
    const char* text;   // the field, fully lower-cased
    std::uint64_t head; // its first 8 bytes, big-endian, zero-padded: most compares end here
    double number;
    std::size_t row;
    std::uint32_t length; // fields over 4 GiB compare by their first 4 GiB
    bool numeric;
};

// Keys of one sort, with the storage of the lower-cased texts they point into.
struct SortKeys {
    UninitializedVector<SortKey> keys;
    std::vector<std::string> arenas;
};

SortKeys make_sort_keys(std::string_view text, std::span<const LineRange> rows,
                        std::span<const std::size_t> order, char delimiter, std::size_t column);

// Negative, zero or positive: both numeric compares numbers, otherwise the texts' bytes.
int compare_keys(const SortKey& a, const SortKey& b);

// Reorders order (indexes into rows) by column. The comparison is not a consistent order
// (1a < 9 < 10 < 1a), so only merging is used: any permutation may come out for such rows,
// never a crash.
void sort_rows(std::string_view text, std::span<const LineRange> rows, char delimiter,
               std::size_t column, bool descending, RowIndexes& order);

} // namespace gwpp::csv_engine
