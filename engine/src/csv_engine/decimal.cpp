/*
 * Parses a decimal in two steps: a hand-written scan first accepts or rejects the whole text, then
 * the library converts it. The scan is needed because from_chars alone would stop quietly after
 * the 12 in "12abc" and would accept words such as "inf".
 */
#include "csv_engine/decimal.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace gwpp::csv_engine {

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts exactly the grammar's numeric form; the words never give a finite value.
static bool matches_number_grammar(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    auto skip_digits = [&] {
        std::size_t from = i;
        while (i < t.size() && is_digit(t[i]))
            ++i;
        return i - from;
    };
    std::size_t digits = skip_digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        digits += skip_digits();
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass and "." does
    // not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        // An exponent mark needs digits after it: "1e" and "1e+" fail.
        if (skip_digits() == 0) return false;
    }
    return i == t.size();
}

std::optional<double> parse_finite_decimal(std::string_view text) {
    if (text.empty() || !matches_number_grammar(text)) return std::nullopt;
    std::string_view digits = text;
    // from_chars does not accept a leading plus, though the grammar does.
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Underflow rounds to a finite value; overflow is not finite.
        std::string copy(digits);
        // strtod needs a terminated string, hence the copy. It turns "1e-400" into a finite value
        // at or near zero and "1e400" into infinity, which the check below rejects.
        value = std::strtod(copy.c_str(), nullptr);
    } else if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace gwpp::csv_engine
