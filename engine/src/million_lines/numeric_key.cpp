/*
 * Maps a line to an integer whose order is the numeric order of the line's value, so sorting can
 * compare plain integers. The line is trimmed, parsed under a strict grammar and its double is
 * converted to a sortable bit pattern. Lines that are not numbers get the key of positive
 * infinity, so they follow all finite numbers and tie with "inf".
 */
#include "million_lines/numeric_key.hpp"

#include "million_lines/text_case.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace gwpp::million_lines {

namespace {

struct NumberWord {
    std::string_view word;
    double value;
};

// Words must be in lower case, since the comparison folds only the text's side.
constexpr std::array<NumberWord, 3> number_words{{
    {"inf", std::numeric_limits<double>::infinity()},
    {"infinity", std::numeric_limits<double>::infinity()},
    {"nan", std::numeric_limits<double>::quiet_NaN()},
}};

// Saturates exponents long before they could overflow the arithmetic below.
constexpr std::int64_t exponent_cap = 1'000'000'000;

} // namespace

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// b is in lower case already.
static bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x) == y;
           });
}

// The whole text must be a number: "5.", ".5" and "+1e3" pass, while ".", "1e" and "1 2" give
// none.
std::optional<double> parse_strict_number(std::string_view text) {
    bool negative = false;
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        // from_chars takes no plus sign, so the sign is removed here and applied at the end. A
        // second sign, as in "+-5", then fails for lack of digits.
        rest.remove_prefix(1);
    }
    for (const NumberWord& word : number_words)
        if (equals_ignoring_ascii_case(rest, word.word))
            return std::copysign(word.value, negative ? -1.0 : 1.0);

    // The grammar is checked here so that from_chars only ever sees plain decimals.
    std::size_t at = 0;
    std::size_t int_digits = 0, int_leading_zeros = 0, frac_leading_zeros = 0;
    bool nonzero_seen = false;
    while (at < rest.size() && is_digit(rest[at])) {
        if (rest[at] != '0') nonzero_seen = true;
        if (!nonzero_seen) ++int_leading_zeros;
        ++int_digits;
        ++at;
    }
    std::size_t frac_digits = 0;
    // Saved before the fraction is read, because nonzero_seen may still change there.
    bool int_nonzero = nonzero_seen;
    if (at < rest.size() && rest[at] == '.') {
        ++at;
        while (at < rest.size() && is_digit(rest[at])) {
            if (rest[at] != '0') nonzero_seen = true;
            if (!nonzero_seen) ++frac_leading_zeros;
            ++frac_digits;
            ++at;
        }
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E')) {
        ++at;
        bool exponent_negative = false;
        if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) {
            exponent_negative = rest[at] == '-';
            ++at;
        }
        if (at == rest.size() || !is_digit(rest[at])) return std::nullopt;
        while (at < rest.size() && is_digit(rest[at])) {
            exponent = std::min(exponent * 10 + (rest[at] - '0'), exponent_cap);
            ++at;
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (at != rest.size()) return std::nullopt;

    double value = 0;
    auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Out of range only at the extremes: the decimal magnitude tells overflow from underflow.
        auto magnitude = int_nonzero ? static_cast<std::int64_t>(int_digits - int_leading_zeros)
                                     : -static_cast<std::int64_t>(frac_leading_zeros);
        // "12e400" has magnitude 2, and 2 + 400 is positive, so it becomes infinity. "0.001e-400"
        // has magnitude -2, and -2 - 400 is negative, so it becomes zero.
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    // Negating last keeps the sign of zero, so "-0" gives -0.0.
    return negative ? -value : value;
}

std::int64_t total_order_key(double value) {
    auto bits = std::bit_cast<std::int64_t>(value);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

std::int64_t numeric_line_key(std::string_view line) {
    std::optional<double> number = parse_strict_number(trim_unicode_space(line));
    return total_order_key(number ? *number : std::numeric_limits<double>::infinity());
}

} // namespace gwpp::million_lines
