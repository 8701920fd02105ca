/*
 * Orders two lines by their ASCII-folded bytes, or by numeric key with the folded order as
 * tie-breaker. The folded comparison skips the shared prefix, then looks for a folded difference
 * in one pass while remembering the first raw one.
 */
#include "million_lines/line_order.hpp"

#include "million_lines/numeric_key.hpp"

#include <cstdint>
#include <cstring>

namespace gwpp::million_lines {

static unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Length of the common byte prefix, eight bytes at a time: most compared lines share a prefix.
static std::size_t common_prefix(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    // Finds the differing byte inside the unequal word, or finishes a tail shorter than eight
    // bytes.
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

std::strong_ordering compare_lines_ci(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    std::strong_ordering raw = std::strong_ordering::equal;
    for (std::size_t i = common_prefix(a.data(), b.data(), n); i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        unsigned char fx = fold(x), fy = fold(y);
        if (fx != fy) return fx <=> fy;
        if (raw == std::strong_ordering::equal) raw = x <=> y;
    }
    // Length outranks the remembered raw difference: "b" comes before "Ba" although 'b' is the
    // larger byte.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return raw;
}

std::strong_ordering compare_numeric_lines(std::string_view a, std::string_view b) {
    if (auto keys = numeric_line_key(a) <=> numeric_line_key(b); keys != 0) return keys;
    return compare_lines_ci(a, b);
}

} // namespace gwpp::million_lines
