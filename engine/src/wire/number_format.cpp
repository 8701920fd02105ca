/*
 * Formats doubles and 128-bit integers as decimal text, without a locale. For a double the digits
 * and the exponent are taken apart first and then laid out as plain or scientific notation.
 */
#include "wire/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace gwpp {

static constexpr int plain_exponent_min = -5;
static constexpr int plain_exponent_max = 15;

std::string format_f64(double value) {
    // Scientific to_chars gives the shortest round-trip digits; the layout is ours.
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::size_t e = sci.find('e');
    std::string digits(1, sci[0]);
    // A fraction exists only when a point follows the first digit: "3.2e+02" gives the digits 32,
    // "1e-05" just 1.
    if (e > 2) digits.append(sci.substr(2, e - 2));
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

    std::string out = std::signbit(value) ? "-" : "";
    if (exponent >= plain_exponent_min && exponent <= plain_exponent_max) {
        if (exponent >= 0) {
            auto whole = static_cast<std::size_t>(exponent) + 1;
            // 320 has digits 32 and exponent 2, so three whole digits are needed: padded to 320,
            // then ".0" as nothing is left.
            if (digits.size() < whole) digits.append(whole - digits.size(), '0');
            out.append(digits, 0, whole);
            out += '.';
            out += digits.size() > whole ? digits.substr(whole) : "0";
        } else {
            out += "0.";
            // Exponent -5 puts four zeros before the digits: 0.00001.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

std::string format_u128(u128 value) {
    // The largest value has 39 digits.
    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // The body runs once even for zero, which gives "0".
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(p, end);
}

} // namespace gwpp
