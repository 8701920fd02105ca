/*
 * Renders generated text to PDF files and checks where pages break, which bytes each page covers,
 * and what limits and cancelling do. A shared fixture supplies a temporary folder, one ExportTask
 * and a counter that names the outputs. The last test also tags a rendered file and reads it back
 * through QPDF and the programs pdfinfo, pdffonts and pdftotext, which must be on the PATH. The
 * expected numbers rest on 47 lines of 77 columns to a page.
 */
#include "base/tests/temp_folder.hpp"
#include "tools/pdf_export/actual_text.hpp"
#include "tools/pdf_export/render_pages.hpp"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <regex>
#include <sys/stat.h>

namespace gwpp::pdf_export {
namespace {

// Each line takes columns + 1 bytes because of its line feed, the last one too, so lines(60, 30)
// is 60 * 31 = 1860 bytes.
std::string lines(std::size_t count, std::size_t columns, char letter = 'x') {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(columns, letter) + "\n";
    return text;
}

// Collects standard output only. If popen fails, the pipe is null and the result empty, so the
// caller's expectations fail rather than the process.
std::string run(const std::string& command) {
    std::string output;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    return output;
}

// Tabs, line breaks and the form feed pdftotext puts after a page become single spaces, and a
// space at either end goes, which leaves the words and their order.
std::string collapsed(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex("\\s+"), " "),
                              std::regex("^ | $"), "");
}

class Render : public ::testing::Test {
protected:
    Result<RenderedPages> render(std::string_view text, const RenderOptions& options = {},
                                 std::string name = "notes.txt", bool selection = false) {
        // The counter goes up before use, so a test's first file is r1.pdf. Each call needs a new
        // name because renderPages refuses a file that exists.
        const std::string path = temp.file("r" + std::to_string(++count) + ".pdf");
        return renderPages({text, std::move(name), selection, path}, task, options);
    }
    std::size_t pagesOf(std::string_view text) {
        auto rendered = render(text);
        EXPECT_TRUE(rendered) << rendered.error();
        return rendered ? rendered->pageEnds.size() : 0;
    }
    testing::TempFolder temp;
    ExportTask task;
    int count = 0;
};

TEST_F(Render, FortySevenLinesOfSeventySevenColumnsFillAPage) {
    EXPECT_EQ(pagesOf(lines(47, 77)), 1u);
    EXPECT_EQ(pagesOf(lines(48, 77)), 2u);
    EXPECT_EQ(pagesOf(lines(47 * 3, 77)), 3u);
    // A 78th column wraps, so the page overflows.
    EXPECT_EQ(pagesOf(lines(46, 77) + std::string(78, 'x')), 2u);
    // A long unbroken paragraph still wraps (pango gives up wrapping very long ones): some
    // 1,300 lines of up to 77 columns.
    EXPECT_GE(pagesOf(std::string(100'000, 'x')), 28u);
}

TEST_F(Render, PagesCoverTheNormalisedTextInOrder) {
    const std::string lf = lines(60, 30) + "\tend";
    std::string crlf = std::regex_replace(lf, std::regex("\n"), "\r\n");
    std::string cr = std::regex_replace(lf, std::regex("\n"), "\r");
    const auto a = render(lf);
    const auto b = render(crlf);
    const auto c = render(cr);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->text, lf);
    EXPECT_EQ(b->text, lf);
    EXPECT_EQ(c->text, lf);
    EXPECT_EQ(a->pageEnds, b->pageEnds);
    EXPECT_EQ(a->pageEnds, c->pageEnds);
    // Page one ends after 47 lines of 30 letters and a line feed, at byte 1457. The other 13 lines
    // and the 4 bytes of "\tend" bring the second to 1864.
    EXPECT_EQ(a->pageEnds, (std::vector<std::size_t>{47 * 31, lf.size()}));
    EXPECT_EQ(normaliseLineEnds("a\r\n\r\rb\n\r"), "a\n\n\nb\n\n");

    // A paragraph longer than a layout piece is cut after a space, and nothing is lost.
    std::string words;
    while (words.size() < 150'000)
        words += "word ";
    const auto long_paragraph = render(words + "\nend");
    ASSERT_TRUE(long_paragraph);
    // The loop stops at exactly 150,000 bytes, 30,000 times "word ", so the last page must end at
    // 150,004.
    EXPECT_EQ(long_paragraph->pageEnds.back(), words.size() + 4);

    const auto empty = render("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pageEnds, std::vector<std::size_t>{0});
}

TEST_F(Render, LimitsFlagsAndProgress) {
    std::vector<std::size_t> told;
    RenderOptions options;
    options.progress = [&](std::size_t pages) { told.push_back(pages); };
    ASSERT_TRUE(render(lines(47 * 25, 10), options));
    // Of 25 pages, the first and then each tenth are told; the final count of 25 is not.
    EXPECT_EQ(told, (std::vector<std::size_t>{1, 10, 20}));

    options.maxPages = 3;
    EXPECT_TRUE(render(lines(47 * 3, 10), options));
    EXPECT_EQ(render(lines(47 * 3 + 1, 10), options).error(), textOf(ExportError::tooManyPages));

    options = {};
    options.progress = [&](std::size_t pages) {
        // Stopping at page 10 of 12 shows that the task is looked at while pages are still being
        // made.
        if (pages == 10) task.stop();
    };
    EXPECT_EQ(render(lines(47 * 12, 10), options).error(), textOf(ExportError::cancelled));
    EXPECT_EQ(render("a").error(), textOf(ExportError::cancelled)); // stopped before the start

    // The fixture's task stays stopped from here on, so the remaining cases need one of their own.
    ExportTask fresh;
    const std::string exact(max_text_bytes + 1, 'x');
    const std::string path = temp.file("large.pdf");
    EXPECT_EQ(renderPages({exact, "n", false, path}, fresh).error(), textOf(ExportError::tooLarge));
    struct stat status {};
    EXPECT_NE(::stat(path.c_str(), &status), 0); // nothing written
    testing::writeBytes(temp.file("taken.pdf"), "");
    const auto taken = renderPages({"a", "n", false, temp.file("taken.pdf")}, fresh);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.failure().code, EEXIST);
}

TEST_F(Render, TheTaggedFileCarriesEachPagesTextAndOneEmbeddedFont) {
    // 50 lines and the accented one make 51: page one holds 47, page two the other 4.
    const std::string text = lines(50, 20, 'a') + "caf\xC3\xA9 \xE2\x80\x94 tabs\tend\n";
    const std::string name(600, 'N');
    auto rendered = render(text, {}, name, true);
    ASSERT_TRUE(rendered) << rendered.error();
    const std::string tagged = temp.file("tagged.pdf");
    const auto pages = tagActualText(temp.file("r1.pdf"), tagged, *rendered, 0640);
    ASSERT_TRUE(pages) << pages.error();
    EXPECT_EQ(*pages, 2u);
    struct stat status {};
    ASSERT_EQ(::stat(tagged.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const std::string info = run("pdfinfo " + tagged);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595.28 x 841.89 pts (A4)"), std::string::npos) << info;
    // The 600-letter name is cut to 512, and the line feed in the pattern proves that no letter
    // follows.
    EXPECT_NE(info.find("Title:           " + std::string(512, 'N') + "\n"), std::string::npos);
    EXPECT_NE(info.find("Subject:         Selected text"), std::string::npos);
    EXPECT_NE(info.find("Creator:         Glyphwick++"), std::string::npos);
    EXPECT_NE(info.find("Tagged:          yes"), std::string::npos);
    EXPECT_NE(info.find("Encrypted:       no"), std::string::npos);

    // One embedded subset of the one font, with a ToUnicode map.
    const std::string fonts = run("pdffonts " + tagged);
    const std::regex row(
        "\\n[A-Z]{6}\\+DejaVuSansMono +(CID )?TrueType +[-A-Za-z]+ +yes +yes +yes");
    EXPECT_TRUE(std::regex_search(fonts, row)) << fonts;
    // pdffonts prints two heading lines and then a row for each font, so three line feeds mean one
    // font.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 3) << fonts;

    QPDF pdf;
    pdf.processFile(tagged.c_str());
    auto document = pdf.getRoot().getKey("/StructTreeRoot").getKey("/K");
    // In PDF, /K may hold a single child directly or an array of children.
    if (document.isArray()) document = document.getArrayItem(0);
    auto paragraphs = document.getKey("/K");
    ASSERT_EQ(paragraphs.getArrayNItems(), 2);
    std::string joined;
    for (int page = 0; page < 2; ++page) {
        const auto actual = paragraphs.getArrayItem(page).getKey("/ActualText").getUTF8Value();
        joined += actual;
        const std::string extracted = run("pdftotext -f " + std::to_string(page + 1) + " -l " +
                                          std::to_string(page + 1) + " " + tagged + " -");
        EXPECT_EQ(collapsed(extracted), collapsed(actual)) << page;
    }
    // The comparison above ignores white space. This one is exact, so each tab and line feed must
    // be in some page's /ActualText.
    EXPECT_EQ(joined, text);
}

} // namespace
} // namespace gwpp::pdf_export
