/*
 * Runs whole texts through transform_text and checks the joined result, the line counts and the
 * refusals. The main table goes through the modes with small inputs, including how a query treats
 * case, patterns and Unicode. Failures come back as values, which the run helper turns into text
 * so that a single comparison covers both outcomes. The last test uses patterns that would take
 * exponential time in a backtracking matcher.
 */
#include "million_lines/transform.hpp"

#include <gtest/gtest.h>
#include <string>

namespace ml = gwpp::million_lines;

namespace {

struct TransformCase {
    const char* name;
    std::string text;
    std::string mode;
    // Its fields are the query text, whether case must match and whether the text is a regular
    // expression; those left out are false.
    ml::LineQuery query;
    std::string expected;
};

std::string run(const std::string& text, const std::string& mode, ml::LineQuery query = {}) {
    auto out = ml::transform_text(text, mode, query);
    // The prefix sets an error apart from a result, so a refusal cannot pass for ordinary output.
    return out ? out->text.joined() : "error: " + out.error();
}

} // namespace

TEST(TransformLines, ModesGiveTheirResults) {
    // Sorting by number puts -1, 9, 10 and 1.5e1 in order of value; the empty line and "abc" are
    // not numbers and follow alphabetically. Equal values fall back to the alphabetical order too,
    // which is why "+0" precedes "0". An empty query is found in each line, so keep returns the
    // whole text and remove returns nothing.
    const TransformCase cases[] = {
        {"keep substring", "a\nb\n", "keep", {"a"}, "a"},
        {"remove substring", "a\nb\nab", "remove", {"a"}, "b"},
        {"remove_empty drops the final empty line", "a\nb\n", "remove_empty", {}, "a\nb"},
        {"remove_empty keeps lines untrimmed", " a \n\t\n\u3000\nb", "remove_empty", {}, " a \nb"},
        {"sort_alpha puts the empty line first", "a\nb\n", "sort_alpha", {}, "\na\nb"},
        {"sort_alpha", "b\nB\na", "sort_alpha", {}, "a\nB\nb"},
        {"sort_alpha_desc", "b\nB\na", "sort_alpha_desc", {}, "b\nB\na"},
        {"sort_alpha bytes above ASCII last", "\xc3\xa9\nz\nZ", "sort_alpha", {}, "Z\nz\n\xc3\xa9"},
        {"dedupe is exact and keeps the first", "b\na\nb\nB", "dedupe", {}, "b\na\nB"},
        {"dedupe counts white space", "a\na \na", "dedupe", {}, "a\na "},
        {"sort_num", "10\n9\nabc\n-1\n\n1.5e1", "sort_num", {}, "-1\n9\n10\n1.5e1\n\nabc"},
        {"sort_num ties by alphabetical order", "1.0\n2\n1\n 2", "sort_num", {}, "1\n1.0\n 2\n2"},
        {"sort_num nan placement",
         "nan\n-NaN\n-inf\nx\ninf\n-0\n0\n+0",
         "sort_num",
         {},
         "-NaN\n-inf\n-0\n+0\n0\ninf\nx\nnan"},
        {"CR LF anywhere answers CR LF", "b\r\na\nc", "sort_alpha", {}, "a\r\nb\r\nc"},
        {"a lone CR stays in its line", "b\ra\na", "sort_alpha", {}, "a\nb\ra"},
        {"empty query keeps all", "a\nb", "keep", {""}, "a\nb"},
        {"empty query removes all", "a\nb", "remove", {""}, ""},
        {"empty regex keeps all", "a\nb", "keep", {"", false, true}, "a\nb"},
        {"empty regex removes all", "a\nb", "remove", {"", false, true}, ""},
        {"regex ignores case", "xABCx\nab", "keep", {"abc", false, true}, "xABCx"},
        {"regex with case", "xABCx\nabc", "keep", {"abc", true, true}, "abc"},
        {"regex anchors per line", "ab\nba", "keep", {"^a", true, true}, "ab"},
        {"substring with case", "Ab\nab", "keep", {"A", true}, "Ab"},
        {"substring folds Unicode", "\xc3\xa4pfel\nbirne", "keep", {"\xc3\x84"}, "\xc3\xa4pfel"},
        {"substring folds Kelvin sign to k", "\xe2\x84\xaa\nx", "keep", {"k"}, "\xe2\x84\xaa"},
        {"ill-formed bytes pass through", "a\xff\nb", "keep", {"\xff"}, "a\xff"},
        {"regex folds Unicode case",
         "\xc3\x84rger\nx",
         "keep",
         {"\xc3\xa4", false, true},
         "\xc3\x84rger"},
    };
    for (const TransformCase& c : cases)
        EXPECT_EQ(run(c.text, c.mode, c.query), c.expected) << c.name;
}

TEST(TransformLines, CountsLinesBeforeAndAfter) {
    auto empty = ml::transform_text("", "remove_empty", {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text.joined(), "");
    // Empty text counts as one empty line, which remove_empty then drops.
    EXPECT_EQ(empty->lines_before, 1u);
    EXPECT_EQ(empty->lines_after, 0u);

    auto kept = ml::transform_text("a\nb\n", "keep", {"a"});
    ASSERT_TRUE(kept);
    // The final line feed opens a third, empty line.
    EXPECT_EQ(kept->lines_before, 3u);
    EXPECT_EQ(kept->lines_after, 1u);
}

TEST(TransformLines, RefusesUnknownModesAndBadPatterns) {
    EXPECT_EQ(run("a", "Sort_num"), "error: Unknown line transform mode: Sort_num");
    EXPECT_EQ(run("a", ""), "error: Unknown line transform mode: ");
    // rfind from position 0 gives 0 only when the text starts with the prefix, so the rest of the
    // message is left open here.
    EXPECT_EQ(run("a", "keep", {"(", false, true}).rfind("error: Invalid regular expression: ", 0),
              0u);
    // With case matching on, the pattern is reported exactly as given, without a (?i) in front.
    EXPECT_EQ(run("a", "keep", {"(", true, true}),
              "error: Invalid regular expression: missing ): (");
    // Back-references cannot run in linear time; they are refused, never left to hang.
    EXPECT_EQ(
        run("aa", "keep", {"(a)\\1", true, true}).rfind("error: Invalid regular expression: ", 0),
        0u);
}

TEST(TransformLines, VeryLongLinesAndCatastrophicPatternsFinish) {
    // 1 << 22 makes a line of 4,194,304 letters.
    std::string line(1 << 22, 'a');
    EXPECT_EQ(run(line + "\nb", "keep", {"(a+)+$", true, true}), line);
    // There are exponentially many ways to split the run into a and aa, and with no c in the text
    // a backtracking matcher would try them all before giving up. No line matches, so the result
    // is empty.
    EXPECT_EQ(run(line + "\nb", "keep", {"(a|aa)*c", true, true}), "");
}
