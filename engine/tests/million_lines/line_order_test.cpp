/*
 * Checks that the line comparisons, the numeric keys and the sorts all describe the same order.
 * Tables fix the comparisons and the number grammar on small inputs, and a plain byte-by-byte
 * reference checks the alphabetical comparison on random pairs. The last test takes the
 * comparisons as given, sorts random lines with std::sort over them and expects the same sequence
 * from the sorts under test. The random generators have fixed seeds, so a failing input comes back
 * on the next run.
 */
#include "million_lines/line_order.hpp"
#include "million_lines/line_sort.hpp"
#include "million_lines/numeric_key.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ml = gwpp::million_lines;

TEST(LineOrder, AlphabeticalFoldsAsciiThenBreaksTiesByBytes) {
    // Each line sorts strictly before the next.
    const std::vector<std::string> ascending{"",  "A",  "a", "aB",   "ab",       "abc",     "B",
                                             "b", "bA", "C", "\x7f", "\xc3\x84", "\xc3\xa4"};
    // Comparing the two indexes gives the expected answer for each pair, in both directions and
    // for a line against itself.
    for (std::size_t i = 0; i < ascending.size(); ++i)
        for (std::size_t j = 0; j < ascending.size(); ++j)
            EXPECT_EQ(ml::compare_lines_ci(ascending[i], ascending[j]), i <=> j)
                << '"' << ascending[i] << "\" vs \"" << ascending[j] << '"';
    // Long shared prefixes take the word-at-a-time path.
    std::string base(40, 'q');
    // The case of A must not decide while a later letter still differs: x before y settles this
    // pair. In the next one nothing differs but case, so the bytes decide and 'a' (0x61) follows
    // 'A' (0x41).
    EXPECT_TRUE(ml::compare_lines_ci(base + "Ax", base + "ay") < 0);
    EXPECT_TRUE(ml::compare_lines_ci(base + "ax", base + "Ax") > 0);
}

TEST(LineOrder, WordAtATimeComparisonAgreesWithByteByByte) {
    // Spells out the order in three steps: folded bytes over the shared length, then the shorter
    // line first, then raw bytes for lines that differ only in case.
    auto reference = [](std::string_view a, std::string_view b) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c + 0; };
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            // Plain char may be signed; without the cast, bytes from 0x80 up could sort before
            // ASCII.
            int x = fold(static_cast<unsigned char>(a[i])),
                y = fold(static_cast<unsigned char>(b[i]));
            if (x != y) return x <=> y;
        }
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    };
    // Bytes around the letter ranges and above ASCII, in lines that span several words.
    const std::string alphabet = "@AZ[`az{\x7f\x80\xc1\xda"
                                 "aZ";
    std::mt19937 random(8);
    for (int round = 0; round < 20'000; ++round) {
        std::string a, b;
        for (std::size_t k = random() % 20; k > 0; --k)
            a += alphabet[random() % alphabet.size()];
        // Two unrelated random lines would mostly differ within their first bytes. Starting from a
        // copy, changing at most two bytes and sometimes cutting the end makes the comparison run
        // deep into the line.
        b = a;
        for (std::size_t k = random() % 3; k > 0 && !b.empty(); --k)
            b[random() % b.size()] = alphabet[random() % alphabet.size()];
        // The + 1 allows the full length and avoids a division by zero when b is empty.
        if (random() % 4 == 0) b.resize(random() % (b.size() + 1));
        ASSERT_EQ(ml::compare_lines_ci(a, b), reference(a, b)) << a << " / " << b;
    }
}

TEST(LineOrder, StrictNumberGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Digits on one side of the point are enough, but an exponent needs digits of its own. Values
    // out of range become infinity or zero instead of being refused, even when the exponent itself
    // would not fit an integer. White space is refused here, although numeric_line_key ignores it
    // around a number.
    const Case cases[] = {
        {"1", 1},
        {"+1", 1},
        {"-1.5", -1.5},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"1e-3", 0.001},
        {"-0", -0.0},
        {"inf", inf},
        {"-Infinity", -inf},
        {"INF", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0},
        {"1e99999999999999999999", inf},
        {"0.1e-99999999999", 0},
        {"", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"0x10", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"12px", std::nullopt},
        {"nan(1)", std::nullopt},
        {"infin", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> got = ml::parse_strict_number(c.text);
        // Stops at a mismatch, so that past the next line both optionals are known to hold a
        // value.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(*got, *c.value) << c.text;
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << c.text;
    }
    // NaN is not equal even to itself and cannot go through the table's comparison.
    EXPECT_TRUE(std::isnan(*ml::parse_strict_number("NaN")));
    EXPECT_TRUE(std::signbit(*ml::parse_strict_number("-nan")));
}

TEST(LineOrder, NumericKeysFollowTotalOrder) {
    // -NaN < -inf < negatives < -0 < +0 < positives < +inf = non-numbers < +NaN
    const std::vector<std::string> ascending{"-nan", "-inf",   "-1e308", "-1",    "-5e-324", "-0",
                                             "0",    "5e-324", "1",      "1e308", "inf",     "nan"};
    // Neighbours are enough, since the order of the keys is transitive. Writing i + 1 on the left
    // keeps the unsigned size from being decremented.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(ml::numeric_line_key(ascending[i]), ml::numeric_line_key(ascending[i + 1]))
            << ascending[i] << " before " << ascending[i + 1];
    // A line that is no number shares the key of infinity, which puts it after each finite number
    // and before a positive NaN.
    EXPECT_EQ(ml::numeric_line_key("abc"), ml::numeric_line_key("inf"));
    EXPECT_EQ(ml::numeric_line_key("\u00a0 2 \t"), ml::numeric_line_key("2"));
    EXPECT_TRUE(ml::compare_numeric_lines("inf", "abc") > 0); // equal keys, alphabetical
    EXPECT_TRUE(ml::compare_numeric_lines("zzz", "nan") < 0);
}

TEST(LineOrder, SortsAgreeWithTheOrderOnLongSharedPrefixes) {
    // Shared prefixes around the sixteen-byte windows of the sort, case-only differences, NUL
    // bytes against the padding, exact repeats and proper prefixes.
    const std::string alphabet("aAbZ[\0\xc3", 7);
    const std::size_t prefix_lengths[] = {0, 7, 15, 16, 17, 31, 32, 33, 48};
    std::mt19937 random(16);
    std::vector<std::string> owned;
    for (int i = 0; i < 60'000; ++i) {
        std::string line(prefix_lengths[random() % std::size(prefix_lengths)], 'q');
        // About half of the non-empty prefixes get one capital, so many lines agree after folding
        // and need the byte tie-break.
        if (!line.empty() && random() % 2) line[random() % line.size()] = 'Q';
        for (std::size_t k = random() % 4; k > 0; --k)
            line += alphabet[random() % alphabet.size()];
        owned.push_back(line);
        if (random() % 5 == 0) owned.push_back(line);
    }
    // "5" and " 5" share a numeric key, so the alphabetical order puts the one with the space
    // first; "-nan" has to come before all numbers.
    owned.push_back("5");
    owned.push_back(" 5");
    owned.push_back("-nan");
    // The views point into the strings of owned, which must not grow or change from here on.
    std::vector<std::string_view> lines(owned.begin(), owned.end());

    auto expected = lines;
    std::sort(expected.begin(), expected.end(), [](std::string_view a, std::string_view b) {
        return ml::compare_lines_ci(a, b) < 0;
    });
    auto sorted = lines;
    ml::sort_lines_ci(sorted);
    EXPECT_TRUE(sorted == expected);
    // Starts from the ascending result, so the descending sort also meets input that is already in
    // order.
    ml::sort_lines_ci(sorted, true);
    std::reverse(expected.begin(), expected.end());
    EXPECT_TRUE(sorted == expected);

    std::sort(expected.begin(), expected.end(), [](std::string_view a, std::string_view b) {
        return ml::compare_numeric_lines(a, b) < 0;
    });
    // The input is now in descending alphabetical order; the outcome must not depend on that.
    ml::sort_lines_numeric(sorted);
    EXPECT_TRUE(sorted == expected);
}
