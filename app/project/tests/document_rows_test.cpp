/*
 * Checks the rows the project bridge returns when files are read, opened in a batch or inspected
 * for changes. Each test puts real files in the fixture's root, sends a request by action name and
 * compares the JSON answer. Reads also consult a fake card store, whose records the test fills by
 * hand. A bad file gives an error in its own row, while a malformed path or encoding in openPaths
 * refuses the whole call.
 */
#include "bridge/documents/revision_token.hpp"
#include "project/tests/fake_card_records.hpp"
#include "project/tests/project_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* armor_begin = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
constexpr const char* armor_end = "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----";

class DocumentRowsTest : public testing::ProjectFixture {
protected:
    // Hands the card store to the read; the direct run calls in these tests go without one.
    json read(const std::string& path) { return run("projectRead", {{"path", path}}, &cards); }
    testing::FakeCardRecords cards;
};

TEST_F(DocumentRowsTest, SpecialFilesAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a read that
    // opened it that way would hang the test instead of failing it.
    const std::string fifo = root + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = root + "/sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so copying at most one byte less than the array leaves the path
    // ending in a null.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(root + "/folder");
    openProject();

    EXPECT_EQ(read(fifo)["error"], "This is not a regular file.");
    EXPECT_EQ(read(socketPath)["error"], "This is not a regular file.");
    EXPECT_EQ(read(root + "/folder")["error"],
              "This is a folder. Open a text or source-code file inside it.");
    // Two failing paths still give two rows in request order; neither stops the other.
    const json rows = run("openPaths", {{"paths", {fifo, root + "/absent.txt"}}});
    EXPECT_EQ(rows[0], json({{"name", "pipe"}, {"error", "This is not a regular file."}}));
    EXPECT_TRUE(rows[1].contains("error"));
    ::close(sock);
}

TEST_F(DocumentRowsTest, ImagesTextsAndLockedHeads) {
    // The bytes are no real PNG: the extension decides, in either letter case. Three bytes become
    // the four base64 characters YWJj, and imageBytes counts the three.
    const std::string png = write("dot.PNG", "abc");
    // A locked head, even after white space, outranks the image extension.
    const std::string lockedPng =
        write("notes.png", std::string("\n  ") + armor_begin + "\nx\n" + armor_end);
    // The length is given because the text holds null bytes; without it the string would end after
    // the h, at three bytes instead of six.
    const std::string utf16 = write("wide.txt", std::string("\xFF\xFEh\0i\0", 6));
    openProject();

    const json image = read(png);
    EXPECT_EQ(image["imageDataUrl"], "data:image/png;base64,YWJj");
    EXPECT_EQ(image["imageBytes"], 3);
    EXPECT_EQ(image["text"], "");
    EXPECT_EQ(image["encoding"], "utf8");
    EXPECT_TRUE(image.contains("revision"));

    EXPECT_FALSE(read(lockedPng).contains("imageDataUrl"));
    const json wide = read(utf16);
    EXPECT_EQ(wide["text"], "hi");
    EXPECT_EQ(wide["encoding"], "utf16-le-bom");
    // An encoding chosen means text, whatever the extension.
    const json asText = run("openPaths", {{"paths", {png}}, {"encoding", "utf8"}});
    EXPECT_EQ(asText[0]["text"], "abc");
}

TEST_F(DocumentRowsTest, LargeImageIsRefused) {
    // 25 * 1024 * 1024 is 26214400, so this file is one byte over the limit.
    const std::string photo = write("photo.JPG", std::string(26'214'401, 'x'));
    openProject();
    EXPECT_EQ(read(photo)["error"], "Image file is larger than 25 MB.");
}

TEST_F(DocumentRowsTest, CardsComeBackWhileTheRevisionMatches) {
    const std::string doc = write("doc.md", "text");
    const std::string sealed = write("sealed.txt", std::string(armor_begin) + "\nz\n" + armor_end);
    const json card = {{"id", "c1"}, {"position", 1}, {"src", "data:,"}, {"width", 10}};
    cards.records[doc] = {*documents::currentRevision(doc), json::array({card})};
    // The revision here does not match the file, yet the sealed cards come back: for a locked file
    // the record is found by path alone. Plain cards need the matching revision, so rewriting
    // doc.md hides them.
    cards.records[sealed] = {"old", "SEALED"};
    openProject();
    EXPECT_EQ(read(doc)["imageCards"], json::array({card}));
    EXPECT_EQ(read(sealed)["sealedImageCards"], "SEALED");
    testing::writeBytes(doc, "changed");
    EXPECT_FALSE(read(doc).contains("imageCards"));
}

TEST_F(DocumentRowsTest, OpenPathsChecksEveryPathFirst) {
    // One relative path is enough to refuse the batch, with a single error in place of rows.
    EXPECT_EQ(run("openPaths", {{"paths", {"/a.txt", "b.txt"}}})["error"], "Invalid file path.");
    EXPECT_EQ(run("openPaths", {{"paths", {"/a.txt"}}, {"encoding", "utf7"}})["error"],
              "Choose a supported text encoding.");
    EXPECT_EQ(run("openPaths"), json::array());
}

TEST_F(DocumentRowsTest, InspectFilesStates) {
    const std::string doc = write("doc.txt", "one");
    const std::string token = *documents::currentRevision(doc);
    // A path below a regular file counts as missing, not unreadable. With the current revision the
    // row leaves out the text; with a stale one the text is sent again.
    const json rows = run("inspectFiles", {{"files",
                                            {{{"path", doc + "/child"}},
                                             {{"path", doc}, {"revision", token}},
                                             {{"path", doc}, {"revision", "old"}},
                                             {{"path", "relative.txt"}}}}});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], json({{"path", doc + "/child"}, {"state", "missing"}}));
    EXPECT_EQ(rows[1], json({{"path", doc}, {"state", "unchanged"}, {"revision", token}}));
    EXPECT_EQ(rows[2]["state"], "present");
    EXPECT_EQ(rows[2]["text"], "one");
    EXPECT_EQ(rows[3], json({{"path", "relative.txt"}, {"state", "unreadable"}}));
    // An entry whose path is not a string gives no row at all.
    EXPECT_EQ(run("inspectFiles", {{"files", {{{"path", 3}}}}}), json::array());
}

} // namespace
} // namespace gwpp
