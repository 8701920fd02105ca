// Cell kinds, the header test and the names of headerless columns.
#include "csv_engine/cell_kind.hpp"
#include "csv_engine/column_names.hpp"
#include "csv_engine/lines.hpp"

#include <gtest/gtest.h>

namespace gwpp::csv_engine {
namespace {

// Pins down how a single cell is classified and how those kinds then drive two decisions: whether
// the first line is data, and what a column without a header is called. The table test covers the
// classifier alone, and the later tests build on it with whole lines and small texts. Expected
// names depend on the kinds in a column, its position and the names already given out.
struct KindCase {
    std::string cell;
    CellKind kind;
};

TEST(ClassifyCell, Table) {
    std::string long_local(249, 'a');
    // Kinds go by shape: 2024-13-45 is a date, but 5-1-2024 lacks the two-digit parts. Seven
    // digits with a hyphen make a phone and without one a number; 1e400 does not fit a double and
    // stays text. Some literals are split in two because a hex escape takes in every hex digit
    // after it, so "\xAC5" would be read as one escape. The last case has a no-break space before
    // the number and an ideographic space after it, and both are trimmed.
    const KindCase cases[] = {
        {"  ", CellKind::Empty},
        {"a@b.cd", CellKind::Email},
        {" a@b.cd ", CellKind::Email},
        {"a@b.c", CellKind::Text},
        {"@b.cd", CellKind::Text},
        {"a@b@c.de", CellKind::Text},
        {"a@.bc.de", CellKind::Text},
        {long_local + "@b.cd", CellKind::Email}, // 254 bytes
        {long_local + "a@b.cd", CellKind::Text}, // 255 bytes
        {"www.a.b", CellKind::Website},
        {"www.a.", CellKind::Text},
        {"http://localhost", CellKind::Text},
        {"HTTPS://x.org", CellKind::Website},
        {"2024/01/05", CellKind::Date},
        {"2024-13-45", CellKind::Date},
        {"05-01-2024", CellKind::Date},
        {"2024-01-05T10:00", CellKind::Date},
        {"5-1-2024", CellKind::Text},
        {"05-01-2024x", CellKind::Text},
        {"10.0.0.255", CellKind::IpAddress},
        {"10.0.0.256", CellKind::Text},
        {"10.0.0", CellKind::Text},
        {"1.2.3.4.5", CellKind::Text},
        {"+1.2.3.4", CellKind::IpAddress},
        {"555-1234", CellKind::Phone},
        {"5551234", CellKind::Number},
        {"+1 (555) 123-4567", CellKind::Phone},
        {"555-12", CellKind::Text},
        {"UK", CellKind::Country},
        {"Usa", CellKind::Country},
        {"Hong Kong", CellKind::Country},
        {"United Arab Emirates", CellKind::Country},
        {"England", CellKind::Country},
        {"Holland", CellKind::Text},
        {"Published", CellKind::Status},
        {"published on 2024-01-01", CellKind::Verification},
        {"MX valid", CellKind::Verification},
        {"undeliverable", CellKind::Verification},
        {"$1,234.50", CellKind::Number},
        {"\xE2\x82\xAC"
         "5",
         CellKind::Number},
        {"\xC2\xA3\x24"
         "7",
         CellKind::Number},
        {"12%", CellKind::Text},
        {"$ 5", CellKind::Text},
        {"1e5", CellKind::Number},
        {"1e400", CellKind::Text},
        {"inf", CellKind::Text},
        {"-.5", CellKind::Number},
        {"1e", CellKind::Text},
        {"\xC2\xA0"
         "42\xE3\x80\x80",
         CellKind::Number},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(classify_cell(c.cell), c.kind) << '"' << c.cell << '"';
}

// One cell of a data kind, such as an address or a number, is enough to make the line data; plain
// words leave it a header.
TEST(HeaderTest, DataKindsMakeALineData) {
    EXPECT_FALSE(first_line_is_data({"Name", "Email", "Phone"}));
    EXPECT_FALSE(first_line_is_data({"Open", "Closed"}));
    EXPECT_TRUE(first_line_is_data({"Name", "a@b.cd"}));
    EXPECT_TRUE(first_line_is_data({"Name", "12"}));
}

// The line ranges refer to the given text, so both are handed on together.
std::vector<std::string> names_for(const std::string& text, char delimiter, std::size_t columns) {
    LineList split = split_lines(text, delimiter, std::nullopt);
    return guessed_names(text, split.lines, delimiter, columns);
}

// A numeric column is "ID" in first place and "Number 6" in sixth. Text columns use up Name,
// Category and Notes, then fall back to their position. A second address column is numbered, but a
// second site column becomes "Source URL". The empty seventh column gets "Name" because no earlier
// column took it.
TEST(ColumnNames, Guessed) {
    EXPECT_EQ(
        names_for("1,x,y,z,w,7\n2,x,y,z,w,8\n", ',', 6),
        (std::vector<std::string>{"ID", "Name", "Category", "Notes", "Column 5", "Number 6"}));
    EXPECT_EQ(names_for("a@b.cd,c@d.ef,www.a.b,http://x.y\n", ',', 4),
              (std::vector<std::string>{"Email", "Email 2", "Website", "Source URL"}));
    EXPECT_EQ(names_for("uk,yes,2024-01-01,555-1234,1.2.3.4,mx valid,\n", ',', 7),
              (std::vector<std::string>{"Country", "Status", "Date", "Phone", "IP Address",
                                        "Verification", "Name"}));
}

// Ten rows move the share in steps of 10%, so 4 addresses (40%) and 5 (50%) fall on either side of
// the limit.
TEST(ColumnNames, ThresholdIsStrictlyAbove45Percent) {
    auto column = [](int emails) {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += (i < emails ? "a@b.cd" : "word") + std::string(",x\n");
        return names_for(text, ',', 2).front();
    };
    EXPECT_EQ(column(4), "Name");
    EXPECT_EQ(column(5), "Email");
}

// Header cells are trimmed, and blank or absent ones are named by their position counted from 1.
TEST(ColumnNames, FromHeader) {
    EXPECT_EQ(header_names({" Name ", "", "Phone"}, 4),
              (std::vector<std::string>{"Name", "Column 2", "Phone", "Column 4"}));
}

} // namespace
} // namespace gwpp::csv_engine
