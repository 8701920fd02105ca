// csv_smart_arrange: cell placement, the repaired count, output form and in-place writing.
#include "csv_engine/arranged_row.hpp"
#include "csv_engine/csv_engine.hpp"
#include "csv_engine/row_cells.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::csv_engine {
namespace {

// Feeds literal CSV texts through row splitting, row placement and the whole arrange call, and
// compares cells, counts and output bytes. The two row-level tests come first and fix which of the
// numbered slots a value lands in; the later ones check what smart_arrange makes of whole texts
// and files. Text requests are built by the helper below, which leaves the path unset. The
// in-place test sets a path instead and uses a folder of its own, so it can inspect the file and
// its neighbours afterwards.
CsvSmartArrangeRequest arrange(std::string text, std::string filename = "t.csv") {
    CsvSmartArrangeRequest request;
    request.text = std::move(text);
    request.filename = std::move(filename);
    return request;
}

// The hyphen splits a row when it has spaces around it, so 555-1234 and 2024-01-02 stay whole. A
// given comma that does not occur in the row gives way to the fallbacks, and a bar is taken before
// a semicolon, which leaves "b;c" as one cell. With no separator at all, the address and the date
// are picked out of the words, lose their brackets, and the words between them stay joined.
TEST(SplitRowCells, FallbackSeparatorsAndWords) {
    EXPECT_EQ(split_row_cells("Ann - a@b.cd - 555-1234", std::nullopt),
              (std::vector<std::string>{"Ann", "a@b.cd", "555-1234"}));
    EXPECT_EQ(split_row_cells("Ann \xE2\x80\x94 x", ','), (std::vector<std::string>{"Ann", "x"}));
    EXPECT_EQ(split_row_cells("a|b;c", ','), (std::vector<std::string>{"a", "b;c"}));
    EXPECT_EQ(split_row_cells("Ann Lee <ann@x.org> (2024-01-02) big fan", std::nullopt),
              (std::vector<std::string>{"Ann Lee", "ann@x.org", "2024-01-02", "big fan"}));
    EXPECT_TRUE(split_row_cells("   ", std::nullopt).empty());
}

TEST(ArrangeRow, Placement) {
    ArrangeContext context{',', std::nullopt};
    // The third address equals the first except for case, so it is dropped as a duplicate; the
    // second goes to the last slot, 11.
    ArrangedRow two_mails = arrange_row("a@b.cd,c@d.ef,A@B.CD", context);
    EXPECT_EQ(two_mails.values[2], "a@b.cd");
    EXPECT_EQ(two_mails.values[11], "c@d.ef");
    // Two sites have slots, 1 and 7. The third joins the surplus word in slot 11, in row order,
    // with a middle dot between them.
    ArrangedRow sites = arrange_row("www.a.b,www.c.d,www.e.f,Ann,Shop,Extra", context);
    EXPECT_EQ(sites.values[1], "www.a.b");
    EXPECT_EQ(sites.values[7], "www.c.d");
    EXPECT_EQ(sites.values[0], "Ann");
    EXPECT_EQ(sites.values[4], "Shop");
    EXPECT_EQ(sites.values[11], "www.e.f \xC2\xB7 Extra");
    // Name, site, mail and phone stand at the positions of their own slots here, so nothing counts
    // as moved. In the next row the mail is at position 0 but belongs in slot 2.
    ArrangedRow in_order = arrange_row("Ann,www.a.b,a@b.cd,555-1234", context);
    EXPECT_FALSE(in_order.repaired);
    EXPECT_TRUE(arrange_row("a@b.cd,Ann", context).repaired);
}

TEST(SmartArrange, PastedLinesWithoutDelimiter) {
    auto reply =
        smart_arrange(arrange("Ann - a@b.cd - 555-1234\nBob - c@d.ef - 555-9876\n", "t.txt"));
    ASSERT_TRUE(reply.ok()) << reply.error();
    // Slots that no row fills are left out of the output, so three columns remain.
    EXPECT_EQ(reply->headers, (std::vector<std::string>{"Name", "Email", "Phone"}));
    EXPECT_EQ(*reply->text, "Name,Email,Phone\nAnn,a@b.cd,555-1234\nBob,c@d.ef,555-9876\n");
    EXPECT_EQ(reply->rows_arranged, 2u);
    EXPECT_EQ(reply->rows_repaired, 2u);
    EXPECT_EQ(reply->engine, "vantor-csv");
}

TEST(SmartArrange, HeaderFileIsRepairedByPosition) {
    auto reply = smart_arrange(arrange("Name,Email,Phone\nAnn,a@b.cd,555-1234\nBob,,\n"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->headers, (std::vector<std::string>{"Name", "Email", "Phone"}));
    EXPECT_EQ(*reply->text, "Name,Email,Phone\nAnn,a@b.cd,555-1234\nBob,,\n");
    // The mail is cell 1 in Ann's row but belongs in slot 2, so the row counts as repaired
    // although the written line is unchanged.
    EXPECT_EQ(reply->rows_arranged, 2u);
    EXPECT_EQ(reply->rows_repaired, 1u); // Bob has nothing out of place
}

TEST(SmartArrange, OutputFormFollowsInputAndName) {
    // The .tsv name decides the output delimiter, while the byte order mark and CRLF endings come
    // from the input. The row with two empty cells is kept and counted.
    auto bom_crlf =
        smart_arrange(arrange("\xEF\xBB\xBFName;Email\r\nAnn;a@b.cd\r\n;\r\n", "t.tsv"));
    ASSERT_TRUE(bom_crlf.ok()) << bom_crlf.error();
    EXPECT_EQ(*bom_crlf->text, "\xEF\xBB\xBFName\tEmail\r\nAnn\ta@b.cd\r\n\t\r\n");
    EXPECT_EQ(bom_crlf->rows_arranged, 2u);
    // The input has neither a header nor a final line break; the output gains both.
    auto single = smart_arrange(arrange("Ann,a@b.cd"));
    EXPECT_EQ(*single->text, "Name,Email\nAnn,a@b.cd\n");
}

TEST(SmartArrange, Refusals) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----\nabc\n",
         "Unlock this Vezizodozizi +4 file before arranging it."},
        {" \n\t\r\n", "File is empty."},
        {"", "File is empty."},
        {",,\n,,\n", "Could not detect any fields to arrange."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smart_arrange(arrange(c.text)).error(), c.error) << c.text;
    // Neither path nor text is set, which is a different refusal from a text that is present but
    // empty.
    CsvSmartArrangeRequest neither;
    neither.filename = "t.csv";
    EXPECT_EQ(smart_arrange(neither).error(), "Missing CSV path or text.");
}

using ArrangeInPlace = TempFolderTest;

TEST_F(ArrangeInPlace, WritesTheFileKeepingItsMode) {
    std::string file = write("c.csv", "Email,Name\na@b.cd,Ann\n");
    // An unusual mode, so that a replacement file created with ordinary default permissions would
    // be noticed.
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    CsvSmartArrangeRequest request;
    request.path = file;
    request.filename = "c.csv";
    request.write_in_place = true;
    auto reply = smart_arrange(request);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_TRUE(reply->written_in_place);
    EXPECT_FALSE(reply->text.has_value());
    EXPECT_EQ(read(file), "Name,Email\nAnn,a@b.cd\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_TRUE(others("c.csv").empty());

    std::string txt = write("c.txt", "Ann,a@b.cd\n");
    // The file name in the request is still c.csv, so this refusal shows that the extension of the
    // path is what counts.
    request.path = txt;
    EXPECT_EQ(smart_arrange(request).error(),
              "In-place arrange is only allowed on .csv/.tsv files.");
    EXPECT_EQ(read(txt), "Ann,a@b.cd\n");

    CsvSmartArrangeRequest text_only = arrange("Ann,a@b.cd\n");
    // Without a path there is nothing to write to: the flag has no effect and the text comes back
    // in the reply.
    text_only.write_in_place = true;
    auto returned = smart_arrange(text_only);
    EXPECT_FALSE(returned->written_in_place);
    EXPECT_TRUE(returned->text.has_value());
}

} // namespace
} // namespace gwpp::csv_engine
