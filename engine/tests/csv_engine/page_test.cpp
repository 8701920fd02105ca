// csv_page: clamps, filter modes, sort orders, widening, row numbering, unstructured texts.
#include "csv_engine/csv_engine.hpp"
#include "csv_engine/lines.hpp"
#include "csv_engine/row_order.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace gwpp::csv_engine {
namespace {

// Sends small texts to the page call and checks which rows come back, in what order, how wide, and
// under which headers. Most tests vary one part of the request, such as page, filter or sort, and
// compare the reply with a table of expected values. Row numbers in the replies refer to the data
// rows of the text, not to places on the page, which is how the filter test tells which rows
// passed. One test also calls the sorting step directly, because a reply holds no more than one
// page of the result.
CsvPageRequest request_for(std::string text, std::string filename = "t.csv") {
    CsvPageRequest request;
    request.text = std::move(text);
    request.filename = std::move(filename);
    return request;
}

std::string numbered_rows(int count) {
    std::string text = "n,v\n";
    for (int i = 0; i < count; ++i)
        text += "r" + std::to_string(i) + ",x\n";
    return text;
}

// Uses at(), so a row narrower than expected throws instead of reading past its cells.
std::vector<std::string> column(const CsvPageReply& reply, std::size_t c) {
    std::vector<std::string> out;
    for (const CsvPageRow& row : reply.rows)
        out.push_back(row.cells.at(c));
    return out;
}

// The first three fields describe the request and the last three what the reply must show for it.
struct ClampCase {
    int rows;
    std::uint64_t page;
    std::uint64_t page_size;
    std::uint64_t shown_page;
    std::uint64_t shown_size;
    std::size_t shown_rows;
};

TEST(CsvPage, PageAndSizeClamps) {
    // A size of 0 means 250; other sizes are held between 10 and 1000. A page past the end becomes
    // the last one that has rows: 25 rows by 10 end at page 2 with 5 rows, and 20 rows end at page
    // 1, not at an empty page 2.
    const ClampCase cases[] = {
        {25, 0, 0, 0, 250, 25}, {25, 0, 5, 0, 10, 10}, {2000, 0, 5000, 0, 1000, 1000},
        {25, 1, 10, 1, 10, 10}, {25, 9, 10, 2, 10, 5}, {20, 9, 10, 1, 10, 10},
        {0, 3, 10, 0, 10, 0},
    };
    for (const ClampCase& c : cases) {
        // The case of zero rows is made by a filter that matches nothing. A text with just a
        // header would be a single line, which is reported as unstructured and would not reach the
        // clamps.
        std::string text = c.rows == 0 ? "n,v\nonly,header\n" : numbered_rows(c.rows);
        CsvPageRequest request = request_for(text);
        request.page = c.page;
        request.page_size = c.page_size;
        if (c.rows == 0) request.filter = "nothing matches";
        auto reply = page(request);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply->page, c.shown_page) << c.rows << "/" << c.page;
        EXPECT_EQ(reply->page_size, c.shown_size) << c.rows << "/" << c.page_size;
        EXPECT_EQ(reply->rows.size(), c.shown_rows) << c.rows << "/" << c.page;
    }
}

struct FilterCase {
    const char* name;
    std::string filter;
    std::vector<std::uint64_t> rows;
};

TEST(CsvPage, FilterModes) {
    const std::string text = "name,city\nalpha,Bern\nBeta,\xC3\xA4rhus\ngamma,\"x,y\"\nab,cd\n";
    // An ASCII filter may match across a delimiter, so "b,c" finds the row "ab,cd". A filter
    // holding a quote looks at the unquoted field values, so it misses the row whose quotes merely
    // enclose "x,y". A filter of spaces is empty after trimming and passes all rows.
    const FilterCase cases[] = {
        {"upper case ascii", "BETA", {1}},
        {"spaces only pass everything", "   ", {0, 1, 2, 3}},
        {"ascii may match across fields", "b,c", {3}},
        {"quote filter per field", "\"", {}},
        {"unicode folds", "\xC3\x84R", {1}},
        {"trimmed", "  bern ", {0}},
    };
    for (const FilterCase& c : cases) {
        CsvPageRequest request = request_for(text);
        request.filter = c.filter;
        auto reply = page(request);
        ASSERT_TRUE(reply.ok());
        std::vector<std::uint64_t> rows;
        for (const CsvPageRow& row : reply->rows)
            rows.push_back(row.row_index);
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(reply->filtered_rows, c.rows.size()) << c.name;
        EXPECT_EQ(reply->total_rows, 4u) << c.name;
    }
    // A quote filter matches inside one field only, never across two.
    CsvPageRequest quoted = request_for("a,b\n\"say \"\"hi\"\"\",x\nq\",\"z,y\n");
    quoted.filter = "\"hi";
    EXPECT_EQ(page(quoted)->filtered_rows, 1u);
    quoted.filter = "\",\"";
    EXPECT_EQ(page(quoted)->filtered_rows, 0u);
}

struct SortCase {
    const char* name;
    std::vector<std::string> values;
    std::optional<std::uint64_t> column;
    std::int8_t direction;
    std::vector<std::string> expected;
};

TEST(CsvPage, SortOrders) {
    // Two numbers compare by value, but a number and a word compare as text, which puts "10"
    // before "abc". For the accented words the third letter decides after lower-casing: "a" sorts
    // before "é", and "z" comes first because its byte is smaller. The texts have two columns, so
    // index 2 is out of range and leaves the order alone.
    const SortCase cases[] = {
        {"numbers ascending", {"10", "9", "100"}, 1, 1, {"9", "10", "100"}},
        {"numbers descending", {"10", "9", "100"}, 1, -1, {"100", "10", "9"}},
        {"number against word is text", {"abc", "10"}, 1, 1, {"10", "abc"}},
        {"ascii folded, prefix first", {"b", "AB", "a"}, 1, 1, {"a", "AB", "b"}},
        {"unicode lower-cased",
         {"\xC3\x89t\xC3\xA9", "\xC3\xA9ta", "z"},
         1,
         1,
         {"z", "\xC3\xA9ta", "\xC3\x89t\xC3\xA9"}},
        {"direction 0 keeps order", {"b", "a"}, 1, 0, {"b", "a"}},
        {"no column keeps order", {"b", "a"}, std::nullopt, 1, {"b", "a"}},
        {"column out of range keeps order", {"b", "a"}, 2, 1, {"b", "a"}},
    };
    for (const SortCase& c : cases) {
        std::string text = "k,v\n";
        for (const std::string& v : c.values)
            text += "x," + v + "\n";
        CsvPageRequest request = request_for(text);
        request.sort_col = c.column;
        request.sort_dir = c.direction;
        auto reply = page(request);
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(column(*reply, 1), c.expected) << c.name;
    }
}

// The comparison is not a consistent order; sorting must still end and keep every row.
TEST(CsvPage, InconsistentComparisonStillSortsToAPermutation) {
    // These three form a cycle: 9 is below 10 as a number, "10" is below "1a" as text, and "1a" is
    // below "9" as text. std::sort requires a consistent order, and its behaviour is undefined
    // without one, so sort_rows must not rely on that.
    const char* values[] = {"10", "9", "1a"};
    // A fixed seed gives the same rows in each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::string text = "k,v\n";
    const int rows = 20'000;
    for (int i = 0; i < rows; ++i)
        text += std::to_string(i) + "," + values[random() % 3] + "\n";
    for (std::int8_t direction : {std::int8_t{1}, std::int8_t{-1}}) {
        LineList split = split_lines(text, ',', std::nullopt);
        // Leaves out the header line, so index 0 in the order is the first data row.
        std::span<const LineRange> data = std::span<const LineRange>(split.lines).subspan(1);
        RowIndexes order(rows);
        for (int i = 0; i < rows; ++i)
            order[i] = static_cast<std::size_t>(i);
        sort_rows(text, data, ',', 1, direction < 0, order);
        // Which order comes out is left open. Sorting a copy of the indexes must give 0, 1, 2 and
        // so on, which shows that no row was lost or repeated.
        std::vector<std::size_t> sorted(order.begin(), order.end());
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < rows; ++i)
            ASSERT_EQ(sorted[i], static_cast<std::size_t>(i));

        CsvPageRequest request = request_for(text);
        request.sort_col = 1;
        request.sort_dir = direction;
        auto reply = page(request);
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply->filtered_rows, static_cast<std::uint64_t>(rows));
    }
}

TEST(CsvPage, WideRowWidensOnlyItsPage) {
    std::string text = "a,b\n";
    for (int i = 0; i < 80; ++i)
        text += i == 70 ? "1,2,3,4\n" : "1,2\n";
    CsvPageRequest request = request_for(text);
    request.page_size = 10;
    request.page = 7;
    auto wide = page(request);
    EXPECT_EQ(wide->column_count, 4u);
    EXPECT_EQ(wide->headers, (std::vector<std::string>{"a", "b", "Column 3", "Column 4"}));
    // Row 71 has two fields and is filled up with empty cells to the page's four columns.
    EXPECT_EQ(wide->rows[1].cells, (std::vector<std::string>{"1", "2", "", ""}));
    request.page = 0;
    // The first page does not hold the wide row, so it keeps the two columns of the header.
    EXPECT_EQ(page(request)->column_count, 2u);
}

TEST(CsvPage, RowIndexStartsAtZeroWithAndWithoutHeader) {
    auto with_header = page(request_for("name,mail\nann,a@b.cd\n"));
    EXPECT_EQ(with_header->rows.at(0).row_index, 0u);
    EXPECT_EQ(with_header->headers, (std::vector<std::string>{"name", "mail"}));
    // The address makes the first line data, so it counts as a row and is returned as row 0, and
    // the column names are guessed from the contents.
    auto without = page(request_for("ann,a@b.cd\nbob,c@d.ef\n"));
    EXPECT_EQ(without->total_rows, 2u);
    EXPECT_EQ(without->rows.at(0).row_index, 0u);
    EXPECT_EQ(without->rows.at(0).cells.at(0), "ann");
    EXPECT_EQ(without->headers, (std::vector<std::string>{"Name", "Email"}));
}

TEST(CsvPage, UnstructuredTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string filename;
        std::string delimiter;
    };
    // The first text has a header and a row, but its .txt name keeps it from being treated as a
    // table. The semicolons of the single line are not taken up as delimiter either: the reply
    // reports the comma.
    const Case cases[] = {
        {"txt", "a,b\n1,2\n", "t.txt", ","},
        {"locked", "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----\na,b\n1,2\n", "t.csv", ","},
        {"single line", "a;b;c", "t.csv", ","},
        {"single fields", "a\nb\nc\n", "t.csv", ","},
        {"empty", "", "t.csv", ","},
    };
    for (const Case& c : cases) {
        CsvPageRequest request = request_for(c.text, c.filename);
        request.page_size = 5;
        auto reply = page(request);
        ASSERT_TRUE(reply.ok()) << c.name;
        EXPECT_FALSE(reply->structured) << c.name;
        EXPECT_EQ(reply->delimiter, c.delimiter) << c.name;
        // The requested size of 5 is raised to 10 here too, so the clamp also applies when there
        // is no table to show.
        EXPECT_EQ(reply->page_size, 10u) << c.name;
        EXPECT_TRUE(reply->headers.empty() && reply->rows.empty()) << c.name;
    }
}

} // namespace
} // namespace gwpp::csv_engine
