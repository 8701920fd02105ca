/*
 * Runs the document reader against real files, folders, pipes, links and sparse files made in a
 * temporary folder. Opening comes first, then the JSON row made for each path, where a problem
 * with one file becomes an error in its row and not a failure of the call. One size limit sends
 * long tables to the grid without their text, and another refuses other files outright. The last
 * tests ask whether a file on disk already holds a given text and how path lists become JSON.
 */
#include "base/digest.hpp"
#include "base/file_reading.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/documents/document_reader.hpp"
#include "bridge/documents/locked_text.hpp"
#include "bridge/documents/revision_token.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::documents {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempFolder;
using testing::writeBytes;

// Without O_NONBLOCK the open of a FIFO with no writer would wait here for ever.
TEST(OpenForReading, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempFolder folder;
    writeBytes(folder.file("a.txt"), "alpha");
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    fs::create_directory(folder.path() / "dir");

    const auto file = base::openForReading(folder.file("a.txt"));
    ASSERT_TRUE(file.ok()) << file.error();
    // The flag that keeps the open from waiting must be gone from the returned descriptor, or it
    // would carry over into later reads.
    EXPECT_EQ(::fcntl(file->fd(), F_GETFL) & O_NONBLOCK, 0);
    char bytes[8];
    EXPECT_EQ(::read(file->fd(), bytes, sizeof bytes), 5);

    const auto pipe = base::openForReading(folder.file("pipe"));
    ASSERT_FALSE(pipe.ok());
    EXPECT_EQ(pipe.error(), "This is not a regular file.");
    EXPECT_EQ(pipe.failure().code, 2);
    const auto dir = base::openForReading(folder.file("dir"));
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), "This is a folder. Open a text or source-code file inside it.");
    const auto gone = base::openForReading(folder.file("gone.txt"));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.failure().domain, "POSIX");
    // ENOENT is 2 on Linux, the same number as the code for the pipe above, so the code alone
    // cannot tell these failures apart.
    EXPECT_EQ(gone.failure().code, ENOENT);
}

TEST(DocumentReader, OneRowPerFileInOrder) {
    TempFolder folder;
    writeBytes(folder.file("a.txt"), "alpha");
    fs::create_directory(folder.path() / "dir");
    // The explicit length keeps the NUL in the file; without it the string would end after the
    // first letter.
    writeBytes(folder.file("bin.dat"), std::string("a\0b", 3));
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    writeBytes(folder.file("le.txt"), std::string("\xFF\xFEh\0i\0", 6));
    fs::create_symlink("a.txt", folder.path() / "link.txt");

    // Failing paths stand between good ones to show that an error fills its own row and neither
    // stops nor shifts the others.
    const auto rows = readDocuments(
        {folder.file("a.txt"), folder.file("dir"), folder.file("bin.dat"), folder.file("pipe"),
         folder.file("gone.txt"), folder.file("le.txt"), folder.file("link.txt")},
        std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], json({{"name", "a.txt"},
                             {"path", folder.file("a.txt")},
                             {"text", "alpha"},
                             {"encoding", "utf8"},
                             {"revision", *currentRevision(folder.file("a.txt"))},
                             {"digest", base::hexDigestOf(base::DigestKind::sha256, "alpha")}}));
    EXPECT_EQ(rows[1],
              json({{"name", "dir"},
                    {"error", "This is a folder. Open a text or source-code file inside it."}}));
    EXPECT_EQ(rows[2]["error"], "This file contains binary data and cannot be opened as text.");
    EXPECT_EQ(rows[3], json({{"name", "pipe"}, {"error", "This is not a regular file."}}));
    EXPECT_EQ(rows[4], json({{"name", "gone.txt"},
                             {"error", "The file “gone.txt” couldn’t be opened because there is "
                                       "no such file."}}));
    EXPECT_EQ(rows[5]["text"], "hi");
    EXPECT_EQ(rows[5]["encoding"], "utf16-le-bom");
    EXPECT_EQ(rows[6]["path"], folder.file("a.txt")); // links resolved
    EXPECT_EQ(rows[6]["name"], "a.txt");
}

TEST(DocumentReader, RequestedAndFallbackEncodings) {
    TempFolder folder;
    writeBytes(folder.file("w.txt"), "caf\xE9");
    // E9 at the end is é in both code pages but a cut-off sequence in UTF-8, so the same file
    // opens by request, opens by fallback, and fails when given neither.
    EXPECT_EQ(
        readDocument(folder.file("w.txt"), DocumentEncoding::windows1252, std::nullopt)["text"],
        "caf\xC3\xA9");
    EXPECT_EQ(
        readDocument(folder.file("w.txt"), std::nullopt, DocumentEncoding::latin1)["encoding"],
        "iso-8859-1");
    EXPECT_EQ(readDocument(folder.file("w.txt"), std::nullopt, std::nullopt)["error"],
              "This file is not valid UTF-8 text. Try File → Open with Encoding.");
}

// Sparse files: only their heads hold bytes.
void writeLong(const std::string& path, const std::string& head, std::uint64_t size) {
    writeBytes(path, head);
    // The extension reads as zero bytes, so a test gets past a size limit without writing that
    // much data.
    ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
}

TEST(DocumentReader, ALongTableOpensForTheGridWithoutItsText) {
    TempFolder folder;
    const std::string head = "id,name\n1,a\n";
    writeLong(folder.file("big.CSV"), head, grid_only_bytes + 1);
    const json grid = readDocument(folder.file("big.CSV"), std::nullopt, std::nullopt);
    // The whole object is compared, which also proves that text and digest are absent. The
    // upper-case extension shows that tables are recognised whatever the letter case.
    EXPECT_EQ(grid, json({{"name", "big.CSV"},
                          {"path", folder.file("big.CSV")},
                          {"encoding", "utf8"},
                          {"gridOnly", true},
                          {"bytes", grid_only_bytes + 1},
                          {"revision", *currentRevision(folder.file("big.CSV"))}}));

    struct Case {
        const char* name;
        std::string head;
        std::uint64_t size;
        std::optional<DocumentEncoding> requested;
    };
    const std::string locked = std::string(locked_begin_line) + "\n";
    // Each row changes one condition of the grid case above, so each shows that this condition
    // alone keeps the file out of the grid.
    const Case asText[] = {
        {"limit.tsv", head, grid_only_bytes, std::nullopt},   // not longer than the limit
        {"big.txt", head, grid_only_bytes + 1, std::nullopt}, // not a table
        {"asked.csv", head, grid_only_bytes + 1, DocumentEncoding::utf8}, // an encoding chosen
        {"locked.csv", locked, grid_only_bytes + 1, std::nullopt},        // unlocks to text
    };
    for (const auto& c : asText) {
        writeLong(folder.file(c.name), c.head, c.size);
        const json row = readDocument(folder.file(c.name), c.requested, std::nullopt);
        EXPECT_FALSE(row.contains("gridOnly")) << c.name;
        // An error counts as well, because the zero bytes after the head can make decoding report
        // binary data.
        EXPECT_TRUE(row.contains("text") || row.contains("error")) << c.name;
        ::unlink(folder.file(c.name).c_str());
    }
}

TEST(DocumentReader, AFileTooLongForThePageIsRefusedUnread) {
    TempFolder folder;
    writeLong(folder.file("huge.log"), "line\n", largest_text_bytes + 1);
    // The message shows that size decided: had the content been decoded, the zero bytes behind the
    // first line would have called for the binary data message.
    EXPECT_EQ(readDocument(folder.file("huge.log"), std::nullopt, std::nullopt),
              json({{"name", "huge.log"},
                    {"error", "The file “huge.log” couldn’t be opened because it is too large."}}));
    // A table that long still opens, for the grid.
    writeLong(folder.file("huge.csv"), "a,b\n", largest_text_bytes + 1);
    EXPECT_EQ(readDocument(folder.file("huge.csv"), std::nullopt, std::nullopt)["gridOnly"], true);
}

TEST(FileHoldsText, Cases) {
    TempFolder folder;
    const std::string path = folder.file("f.txt");
    writeBytes(path, "caf\xE9");
    // The encoding is passed as a raw JSON value, so it can be anything: five has the wrong type,
    // and "utf-8" is not the wire name, which is "utf8". A null pointer stands for UTF-8.
    const json cp1252 = "windows-1252", five = 5, other = "utf-8";
    // In Windows-1252 the text becomes 63 61 66 E9, exactly the four bytes on disk.
    EXPECT_TRUE(fileHoldsText("caf\xC3\xA9", &cp1252, path));
    EXPECT_FALSE(fileHoldsText("caf\xC3\xA9", nullptr, path));  // UTF-8 is one byte longer
    EXPECT_FALSE(fileHoldsText("\xE2\x82\xAD", &cp1252, path)); // not representable
    EXPECT_FALSE(fileHoldsText("caf\xC3\xA9", &five, path));
    EXPECT_FALSE(fileHoldsText("caf\xC3\xA9", &other, path));
    EXPECT_FALSE(fileHoldsText("caf", &cp1252, path)); // file has one byte more
    EXPECT_FALSE(fileHoldsText("x", nullptr, folder.file("missing")));
    // Rewritten with the same bytes between the two status reads: the change time moves.
    EXPECT_FALSE(fileHoldsText("caf\xC3\xA9", &cp1252, path, [&] {
        // Size and bytes stay equal, so only the second status read can reveal the write. Setting
        // the two times explicitly still makes the system move the change time to the present.
        const timespec times[2] = {{1, 0}, {1, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }));
}

TEST(PathListWithNulls, KeepsPathsAsGiven) {
    // An empty entry becomes a JSON null in its own place, so positions still match the input, and
    // "/a/../b" is not normalised.
    EXPECT_EQ(pathListWithNulls({"/a/../b", std::nullopt, "/c"}), json({"/a/../b", nullptr, "/c"}));
}

} // namespace
} // namespace gwpp::documents
