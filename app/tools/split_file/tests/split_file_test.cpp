/*
 * Tests the split tool from the inside out: cutting offsets, building names, writing the result
 * folder, and the editor request that drives it. The lower tests use plain texts and names, the
 * writer tests a real temporary folder, and the route tests an application fixture with scripted
 * panels. Failure cases compare the folder listing before and after, so leftover staging folders
 * show up as well as wrong messages.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/split_action.hpp"
#include "tools/split_file/part_names.hpp"
#include "tools/split_file/split_lines.hpp"
#include "tools/split_file/split_writer.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp {
namespace {

using documents::DocumentEncoding;
using nlohmann::json;
using namespace split_file;
namespace fs = std::filesystem;

// Turns the offsets back into text, so that the cases can state parts literally. A failure becomes
// a single "error: " entry, which then shows up in the failed comparison.
std::vector<std::string> partsOf(std::string_view text, std::uint64_t lines) {
    auto ends = partEnds(text, lines);
    std::vector<std::string> parts;
    if (!ends) return {"error: " + ends.error()};
    std::size_t start = 0;
    for (const auto end : *ends) {
        parts.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return parts;
}

TEST(SplitLines, CutsAfterTheTerminatorsOfEachPart) {
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t lines;
        std::vector<std::string> parts;
    };
    // A line of 70 bytes puts terminators on both sides of the scanner's 64-byte blocks.
    const std::string long_line(70, 'x');
    // In the block edge case 63 letters put CR at offset 63 and LF at 64, in different blocks.
    // UINT64_MAX lines per part checks that a count which is never reached still leaves one part
    // with the whole text.
    const Case cases[] = {
        {"no final terminator", "a\nb\nc", 2, {"a\nb\n", "c"}},
        {"final terminator, no empty part", "a\nb\n", 1, {"a\n", "b\n"}},
        {"CR LF is one line", "a\r\nb\r\nc", 2, {"a\r\nb\r\n", "c"}},
        {"a lone CR ends a line", "a\rb\rc\n", 1, {"a\r", "b\r", "c\n"}},
        {"CR LF across a block edge",
         std::string(63, 'x') + "\r\n" + "y\n",
         1,
         {std::string(63, 'x') + "\r\n", "y\n"}},
        {"long lines",
         long_line + "\n" + long_line + "\n" + long_line,
         2,
         {long_line + "\n" + long_line + "\n", long_line}},
        {"no terminator at all", "abc", 5, {"abc"}},
        {"more lines per part than lines", "a\nb", UINT64_MAX, {"a\nb"}},
        {"empty lines", "\n\n\n", 2, {"\n\n", "\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(partsOf(c.text, c.lines), c.parts) << c.name;
}

TEST(SplitLines, AtMostTenThousandParts) {
    std::string lines;
    for (int i = 0; i < 20'000; ++i)
        lines += "l\n";
    // 20,000 lines at 2 per part fill exactly the permitted 10,000 parts.
    EXPECT_EQ(partEnds(lines, 2)->size(), 10'000u);
    // The lines alone fit, so here the unfinished last line is what needs part 10,001. This is the
    // check after the scan.
    EXPECT_EQ(partEnds(lines + "tail", 2).error(), too_many_parts_message);
    std::string more = lines;
    for (int i = 0; i < 5'000; ++i)
        more += "l\n";
    // 25,000 lines would make 12,500 full parts, so this time the limit is met inside the scan.
    EXPECT_EQ(partEnds(more, 2).error(), too_many_parts_message);
}

TEST(PartNames, BaseAndExtensionFromTheDocumentName) {
    struct Case {
        std::string name, base, extension;
    };
    const std::string e_acute = "\xC3\xA9"; // 2 bytes
    // 100 letters of 2 bytes make 200 bytes, which is over the base budget of 160.
    std::string longBase;
    for (int i = 0; i < 100; ++i)
        longBase += e_acute;
    // The extension budget of 48 bytes includes the dot: 1 + 47 letters in one case, and 1 + 3 + 3
    // + 41 with two 3-byte check marks in the other. A dot at the start or end of the name does
    // not begin an extension.
    const Case cases[] = {
        {"notes.tar.gz", "notes.tar", ".gz"},
        {".profile", ".profile", ""},
        {"memo.", "memo.", ""},
        {"", "Untitled", ".txt"},
        {"..", "Untitled", ".txt"},
        {"dir/sub/x.txt", "x", ".txt"},
        {"a:b\tc\\d\x7F.md", "a_b_c_d_", ".md"},
        {longBase + ".txt", longBase.substr(0, 160), ".txt"},
        {"x." + std::string(60, 'e'), "x", "." + std::string(47, 'e')},
        {"x.\xE2\x9C\x93\xE2\x9C\x93" + std::string(45, 'e'), "x",
         ".\xE2\x9C\x93\xE2\x9C\x93" + std::string(41, 'e')},
    };
    for (const auto& c : cases) {
        const auto name = partNameOf(c.name);
        EXPECT_EQ(name.base, c.base) << c.name;
        EXPECT_EQ(name.extension, c.extension) << c.name;
    }
    // Cut at whole scalars: 161 bytes of 2-byte letters keeps 80 of them.
    EXPECT_EQ(prefixWithinBytes(longBase, 161).size(), 160u);
    // The emoji takes 4 bytes and only 3 are left after "a", so it is dropped whole.
    EXPECT_EQ(prefixWithinBytes("a\xF0\x9F\x98\x80", 4), "a");
    // Width follows the part count, not the number: 5 parts use the minimum of 3 digits, 1234
    // parts use 4, and 10000 fills its 5 digits without padding.
    EXPECT_EQ(partFileName({"x", ".txt"}, 5, 5), "x-part-005.txt");
    EXPECT_EQ(partFileName({"x", ""}, 7, 1234), "x-part-0007");
    EXPECT_EQ(partFileName({"x", ".md"}, 10000, 10000), "x-part-10000.md");
}

class SplitWriter : public ::testing::Test {
protected:
    // The text is passed on as a view, so the caller's string must outlive the call.
    Result<SplitOutcome> split(std::string name, std::string_view text, std::uint64_t lines,
                               DocumentEncoding encoding = DocumentEncoding::utf8,
                               const SplitHooks& hooks = {}) {
        return writeSplitParts({std::move(name), text, lines, encoding, temp.path().string()},
                               hooks);
    }
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    testing::TempFolder temp;
};

TEST_F(SplitWriter, PublishesAPrivateFolderOfNumberedParts) {
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    SplitHooks hooks;
    hooks.progress = [&](std::size_t written, std::size_t total) {
        progress.emplace_back(written, total);
    };
    const auto done = split("dir/notes.txt", "a\nb\nc", 2, DocumentEncoding::utf8, hooks);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->count, 2u);
    // The writer resolves links in the destination, so the expected path is made canonical too.
    EXPECT_EQ(done->folder, fs::canonical(temp.path()).string() + "/notes-parts");
    // Directory iteration also yields hidden names, so a staging folder left behind would fail
    // this.
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{"notes-parts"});
    EXPECT_EQ(listing(done->folder),
              (std::vector<std::string>{"notes-part-001.txt", "notes-part-002.txt"}));
    EXPECT_EQ(testing::readBytes(done->folder + "/notes-part-001.txt"), "a\nb\n");
    EXPECT_EQ(testing::readBytes(done->folder + "/notes-part-002.txt"), "c");
    struct stat status {};
    ASSERT_EQ(::stat(done->folder.c_str(), &status), 0);
    // The mask drops the file type bits. The mode comes from the staging folder and survives the
    // rename.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
}

TEST_F(SplitWriter, EncodesEachPartAndMarksEachWhenAsked) {
    const auto utf16 = split("u.txt", "a\n\xC3\xA9", 1, DocumentEncoding::utf16LEBOM);
    ASSERT_TRUE(utf16) << utf16.error();
    // The explicit length keeps the zero bytes, at which a plain literal would end: a 2-byte mark
    // and two 2-byte units make 6. The literal is split because the letter a would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(testing::readBytes(utf16->folder + "/u-part-001.txt"), std::string("\xFF\xFE"
                                                                                 "a\0\n\0",
                                                                                 6));
    EXPECT_EQ(testing::readBytes(utf16->folder + "/u-part-002.txt"),
              std::string("\xFF\xFE\xE9\0", 4));
    const auto marked = split("m.txt", "a\nb", 1, DocumentEncoding::utf8BOM);
    ASSERT_TRUE(marked);
    // The second part is read to show that the mark is repeated and not just put on the first. As
    // above, the split literal keeps b out of the hex escape.
    EXPECT_EQ(testing::readBytes(marked->folder + "/m-part-002.txt"), "\xEF\xBB\xBF"
                                                                      "b");
}

// The result name is taken in three ways: by a folder, by a file and by a link that leads nowhere.
// None of them may be replaced or followed.
TEST_F(SplitWriter, RefusalsLeaveTheDestinationAsItWas) {
    fs::create_directory(temp.path() / "taken-parts");
    testing::writeBytes(temp.file("file-parts"), "");
    fs::create_symlink(temp.file("nowhere"), temp.path() / "dangling-parts");
    const auto before = listing(temp.path());
    struct Case {
        const char* name;
        std::string document;
        std::string text;
        std::uint64_t lines;
        DocumentEncoding encoding;
        std::string error;
    };
    std::string many;
    for (int i = 0; i < 25'000; ++i)
        many += "l\n";
    // In the last case part one is written before the check mark in part two fails to encode, so
    // the unchanged listing proves that the staging folder was removed. Its expected message comes
    // from encodeText itself, which shows that the writer passes it on as it is.
    const Case cases[] = {
        {"no lines", "x.txt", "a", 0, DocumentEncoding::utf8, "Enter at least one line per file."},
        {"empty", "x.txt", "", 1, DocumentEncoding::utf8, "This document is empty."},
        {"too many parts", "x.txt", many, 2, DocumentEncoding::utf8,
         "Increase the lines per file to export at most 10,000 parts."},
        {"folder taken", "taken.txt", "a", 1, DocumentEncoding::utf8,
         "\u201Ctaken-parts\u201D already exists. Choose another destination folder."},
        {"file taken", "file", "a", 1, DocumentEncoding::utf8,
         "\u201C"
         "file-parts\u201D already exists. Choose another destination folder."},
        {"dangling link", "dangling.md", "a", 1, DocumentEncoding::utf8,
         "\u201C"
         "dangling-parts\u201D already exists. Choose another destination folder."},
        {"not encodable in the second part", "enc.txt", "a\n\xE2\x9C\x93", 1,
         DocumentEncoding::windows1252,
         documents::encodeText("\xE2\x9C\x93", DocumentEncoding::windows1252).error()},
    };
    for (const auto& c : cases) {
        const auto outcome = split(c.document, c.text, c.lines, c.encoding);
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error(), c.error) << c.name;
        EXPECT_EQ(listing(temp.path()), before) << c.name;
    }
    // The domain tells callers which tool refused, so it is checked apart from the message.
    EXPECT_EQ(split("x", "a", 0).failure().domain, split_error_domain);
}

TEST_F(SplitWriter, AResultFolderMadeBeforeTheRenameIsNotReplaced) {
    SplitHooks hooks;
    // The hook runs after the existence check has passed, so only the rename itself can notice
    // this folder. It is empty, the one kind of folder that a plain rename would replace.
    hooks.beforeRename = [&] { fs::create_directory(temp.path() / "race-parts"); };
    const auto outcome = split("race.txt", "a\nb", 1, DocumentEncoding::utf8, hooks);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "\u201Crace-parts\u201D already exists. Choose another destination folder.");
    // The single entry shows that the staging folder is gone, and the emptiness check that no part
    // slipped into the other folder.
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{"race-parts"});
    EXPECT_TRUE(fs::is_empty(temp.path() / "race-parts"));
}

TEST_F(SplitWriter, PartNumbersAreAsWideAsThePartCount) {
    std::string lines;
    for (int i = 0; i < 2'000; ++i)
        lines += "l\n";
    // 2,000 lines at 2 per part make 1,000 parts, the smallest count that needs four digits.
    const auto done = split("big.log", lines, 2);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->count, 1'000u);
    const auto names = listing(done->folder);
    EXPECT_EQ(names.size(), 1'000u);
    EXPECT_EQ(names.front(), "big-part-0001.log");
    // Zero padding makes the sorted order equal the numeric order. Without it part 999 would sort
    // after part 1000.
    EXPECT_EQ(names.back(), "big-part-1000.log");
}

class SplitRoute : public testing::AppFixture {
protected:
    // Posts a request and drives the queues by hand. The order matters: splitQueue gets its turn
    // first, then the pending platform work, and the tests read the answer only after both.
    std::shared_ptr<headless::PageAnswer> send(json request) {
        request["action"] = "splitLargeFile";
        const auto answer = webOf(*editor).post(request);
        app->splitQueue.sync([] {});
        platform.queue.runPending();
        return answer;
    }
    std::shared_ptr<EditorContext> editor = openShown();
    testing::TempFolder temp;
};

TEST_F(SplitRoute, RefusesBeforeAnyPanel) {
    const json good = {{"name", "a.txt"}, {"text", "a\nb"}, {"linesPerPart", 1}};
    struct Case {
        const char* name;
        json change;
        std::string error;
    };
    // Each case changes one field of the good request, so the message can be traced to that field.
    // A null in change means that the key is removed, not that null is sent.
    const Case cases[] = {
        {"no name", {{"name", nullptr}}, split_request_message},
        {"empty text", {{"text", ""}}, split_request_message},
        {"zero lines", {{"linesPerPart", 0}}, split_request_message},
        {"fractional lines", {{"linesPerPart", 1.5}}, split_request_message},
        {"lines as text", {{"linesPerPart", "3"}}, split_request_message},
        {"negative lines", {{"linesPerPart", -2}}, split_request_message},
        {"unknown encoding", {{"encoding", "utf32"}}, "Choose a supported text encoding."},
    };
    for (const auto& c : cases) {
        json request = good;
        for (const auto& [key, value] : c.change.items())
            if (value.is_null())
                request.erase(key);
            else
                request[key] = value;
        EXPECT_EQ(send(request)->error, c.error) << c.name;
    }
    // Checked once after the loop, so it covers every case above: the user is not asked for a
    // folder when the request can't be carried out.
    EXPECT_TRUE(platform.scriptedPanels.opened.empty());
    // A whole number written as a floating-point value is accepted, unlike 1.5 above. 1e300
    // doesn't fit in 64 bits and is held at the largest value.
    EXPECT_EQ(linesPerPartOf(json(3.0)), 3u);
    EXPECT_EQ(linesPerPartOf(json(1e300)), UINT64_MAX);
}

TEST_F(SplitRoute, WritesIntoTheChosenFolderOrAnswersNullWhenCancelled) {
    // No folder has been queued for the panel yet, so this request ends as cancelled. The answer
    // must then be a JSON null with no folder written, which differs from leaving the request
    // unanswered.
    const auto cancelled = send({{"name", "a.txt"}, {"text", "a"}, {"linesPerPart", 1}});
    EXPECT_TRUE(cancelled->answered);
    EXPECT_EQ(cancelled->value, json(nullptr));
    EXPECT_EQ(platform.scriptedPanels.opened.back().title, split_panel_title);
    EXPECT_TRUE(platform.scriptedPanels.opened.back().folders);

    platform.scriptedPanels.openAnswers.push_back({temp.path().string()});
    // 1e300 lines per part is far more than the three lines of the text, so one part is expected.
    const auto done = send(
        {{"name", "a.txt"}, {"text", "1\n2\n3"}, {"linesPerPart", 1e300}, {"encoding", "utf8"}});
    ASSERT_TRUE(done->value) << done->error.value_or("");
    EXPECT_EQ(done->value->at("count"), 1);
    EXPECT_EQ(done->value->at("folder"), fs::canonical(temp.path()).string() + "/a-parts");
}

} // namespace
} // namespace gwpp
