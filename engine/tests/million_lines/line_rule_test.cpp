/*
 * Fixes how text is cut into lines and put together again. split_lines strips every carriage
 * return at the end of a line, keeps an empty last line and reports which separator to join with,
 * while cut_scan_lines follows a narrower rule. Small tables state these rules, and a text of
 * several megabytes is then compared with a simple search loop.
 */
#include "million_lines/line_rule.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ml = gwpp::million_lines;

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    // The separator that split_lines is expected to report, not necessarily the one used
    // throughout the text.
    std::string separator;
};

std::vector<std::string> owned(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

} // namespace

TEST(LineRule, SplitsAtLineFeedsAndStripsTrailingCarriageReturns) {
    // The separator turns to CR LF only when a CR stands directly before an LF, and one such pair
    // is enough. "\r\r\r" has none, so it gives one empty line and a plain LF.
    const SplitCase cases[] = {
        {"empty text is one empty line", "", {""}, "\n"},
        {"final LF leaves an empty last line", "a\nb\n", {"a", "b", ""}, "\n"},
        {"one CR LF makes every separator CR LF", "a\r\nb\nc", {"a", "b", "c"}, "\r\n"},
        {"every trailing CR goes", "a\r\r\nb\r\r", {"a", "b"}, "\r\n"},
        {"a lone CR inside a line stays", "a\rb\nc", {"a\rb", "c"}, "\n"},
        {"only CRs", "\r\r\r", {""}, "\n"},
        {"CR before LF after CR", "\r\n", {"", ""}, "\r\n"},
        {"only LFs", "\n\n", {"", "", ""}, "\n"},
    };
    for (const SplitCase& c : cases) {
        ml::SplitText split = ml::split_lines(c.text);
        EXPECT_EQ(owned(split.lines), c.lines) << c.name;
        EXPECT_EQ(split.separator, c.separator) << c.name;
    }
}

TEST(LineRule, ScanLinesDropOneCarriageReturnAndNoLineAfterTheLastFeed) {
    EXPECT_EQ(owned(ml::cut_scan_lines("a\r\r\nb\n")), (std::vector<std::string>{"a\r", "b"}));
    // The CR after b stays because no line feed follows it.
    EXPECT_EQ(owned(ml::cut_scan_lines("a\nb\r")), (std::vector<std::string>{"a", "b\r"}));
    EXPECT_TRUE(ml::cut_scan_lines("").empty());
}

TEST(LineRule, JoinsWithoutATrailingSeparator) {
    std::vector<std::string_view> lines{"a", "", "b"};
    // The empty line in the middle shows up as two separators in a row.
    EXPECT_EQ(ml::join_lines(lines, "\r\n"), "a\r\n\r\nb");
    EXPECT_EQ(ml::join_lines({}, "\n"), "");
}

TEST(LineRule, LargeTextsSplitInBlocksAgreeWithTheSimpleCut) {
    // Several megabytes, so the cut runs block by block; a CR LF straddles a block edge.
    std::string text;
    // The i % 37 filler varies the line length, so line ends fall at shifting places.
    for (int i = 0; text.size() < (std::size_t{3} << 20); ++i)
        text += std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x') + "\n";
    // Puts the CR in the last byte of the first mebibyte and the LF in the first byte of the
    // second. This is the only CR in the text, so missing the pair would change both a line and
    // the separator.
    text[(std::size_t{1} << 20) - 1] = '\r';
    text[std::size_t{1} << 20] = '\n';
    std::vector<std::string> expected;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        std::string piece = text.substr(start, at - start);
        while (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        expected.push_back(piece);
    }
    // The text ends with a line feed, so this last piece is empty and still counts as a line.
    expected.push_back(text.substr(start));
    ml::SplitText split = ml::split_lines(text);
    EXPECT_EQ(owned(split.lines), expected);
    EXPECT_EQ(split.separator, "\r\n");
}
