// Texts large enough for every parallel path (blocks, ranges, chunks, shards) to split the work.
#include "million_lines/email_scan.hpp"
#include "million_lines/line_order.hpp"
#include "million_lines/transform.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace ml = gwpp::million_lines;

namespace {

// In big_lines the product i * 7919 is an int. It stays near 1.58 billion at this count, but would
// overflow with more than about 271,000 lines.
constexpr int big_line_count = 200'000;

// Line i is "Row <i mod 7919> <i>", every 10th line holds an address, some lines repeat.
std::vector<std::string> big_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < big_line_count; ++i) {
        // The last digit of i picks the kind of line: 0 gives an address, 5 a number and the
        // others a row. For example, i = 5 gives 39595 - 50000, so "-10405.5", while i = 3 gives
        // "Row 3" and i = 4 gives "row 4".
        if (i % 10 == 0)
            lines.push_back("to user" + std::to_string(i) + "@Host" + std::to_string(i % 13) +
                            ".org");
        else if (i % 10 == 5)
            lines.push_back(std::to_string((i * 7919) % 100'003 - 50'000) + ".5");
        else
            lines.push_back((i % 3 ? "row " : "Row ") + std::to_string(i % 7919));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const char* separator = "\n") {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += separator;
        text += lines[i];
    }
    return text;
}

// A failed transform is recorded as a test failure and yields empty text, so the caller's
// comparison still runs without touching a missing result.
std::string transformed(const std::string& text, const char* mode, ml::LineQuery query = {}) {
    auto out = ml::transform_text(text, mode, query);
    EXPECT_TRUE(out) << out.error();
    return out ? out->text.joined() : "";
}

} // namespace

TEST(BigText, FiltersAndDedupeKeepInputOrder) {
    std::vector<std::string> lines = big_lines();
    std::string text = joined(lines, "\r\n");

    std::vector<std::string> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [](const std::string& l) { return l.find("row 1") != std::string::npos; });
    // The second query field asks for matching case, so "Row 1" is left out while "row 1" and "row
    // 1999" stay. The anchored pattern selects the same lines because "row 1" occurs only at the
    // start of a line.
    EXPECT_EQ(transformed(text, "keep", {"row 1", true}), joined(kept, "\r\n"));
    EXPECT_EQ(transformed(text, "keep", {"^row 1", true, true}), joined(kept, "\r\n"));

    std::vector<std::string> first_seen;
    std::unordered_set<std::string> seen;
    // The insert must come first, so that each line is entered in the set whatever its kind; the
    // prefix test then picks out the rows for comparison.
    for (const std::string& line : lines)
        if (seen.insert(line).second && line.starts_with("Row")) first_seen.push_back(line);
    std::string deduped = transformed(text, "dedupe");
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t at; (at = deduped.find("\r\n", start)) != std::string::npos; start = at + 2)
        if (deduped.compare(start, 3, "Row") == 0)
            rows.push_back(deduped.substr(start, at - start));
    EXPECT_EQ(rows, first_seen);
}

TEST(BigText, SortsAgreeWithASequentialSort) {
    std::vector<std::string> lines = big_lines();
    std::string text = joined(lines);

    std::vector<std::string> alpha = lines;
    // Lines that differ only in case are ordered by their bytes, so two lines tie only when
    // identical. That makes the result unique although std::sort is not stable, and lets a plain
    // reversal serve as the descending order below.
    std::sort(alpha.begin(), alpha.end(), [](const std::string& a, const std::string& b) {
        return ml::compare_lines_ci(a, b) < 0;
    });
    EXPECT_EQ(transformed(text, "sort_alpha"), joined(alpha));
    std::reverse(alpha.begin(), alpha.end());
    EXPECT_EQ(transformed(text, "sort_alpha_desc"), joined(alpha));

    std::vector<std::string> numeric = lines;
    // Rows and addresses are not numbers, so they follow the numeric lines and are ordered
    // alphabetically among themselves.
    std::sort(numeric.begin(), numeric.end(), [](const std::string& a, const std::string& b) {
        return ml::compare_numeric_lines(a, b) < 0;
    });
    EXPECT_EQ(transformed(text, "sort_num"), joined(numeric));
}

TEST(BigText, ExtractionChunksComeBackInTextOrder) {
    std::vector<std::string> lines = big_lines();
    std::vector<std::string> expected;
    for (int i = 0; i < big_line_count; i += 10)
        expected.push_back("user" + std::to_string(i) + "@Host" + std::to_string(i % 13) + ".org");
    std::string text = joined(lines);
    auto found = ml::find_emails(text, "", false);
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), expected);
}
