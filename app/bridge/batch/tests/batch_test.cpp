/*
 * Tests the batch tools from two sides: by posting page requests to the app and reading the
 * answers, and by calling listBatchFolder, batchRead and batchWrite directly, for instance where a
 * failure code matters. The fixture builds a folder on disk for each test, so links, FIFOs, sizes
 * and file modes are real ones. Its card store works on the same data folder as the app's actions,
 * which lets a test look at records an action wrote and plant records for an action to find.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/batch/batch_files.hpp"
#include "bridge/batch/batch_listing.hpp"
#include "bridge/documents/locked_text.hpp"
#include "bridge/documents/revision_token.hpp"
#include "image_fixtures.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The middle line is only filler; what the tests need is that the begin and end lines make the
// text count as locked.
const std::string locked_text = std::string(documents::locked_begin_line) + "\nAAAA\n" +
                                std::string(documents::locked_end_line) + "\n";

class BatchFolder : public AppFixture {
protected:
    // XDG_DATA_HOME is set before the store is built anew, so that records land in the temporary
    // home. The chosen root is a subfolder of the temporary folder, which leaves room beside it
    // for files that count as outside.
    BatchFolder() : editor(openShown()) {
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        store = cards::ImageCardStore(); // the folder the actions use too
        root = (folder.path() / "root").string();
        fs::create_directories(root);
    }
    // Creates missing parent folders too, so a test can name "sub1/one.txt" directly, and returns
    // the full path.
    std::string put(const std::string& relative, const std::string& bytes = "text") {
        const auto path = fs::path(root) / relative;
        fs::create_directories(path.parent_path());
        writeBytes(path.string(), bytes);
        return path.string();
    }
    // The answer arrives later, so the queues are drained in the order the work passes through
    // them: file reads, the workspace queue, then what is pending on the platform queue. The
    // answer is read only after that.
    headless::PageAnswer ask(json request) {
        const auto answer = webOf(*editor).post(std::move(request));
        app->fileReads.sync([] {});
        WorkspaceServices::queue().sync([] {});
        platform.queue.runPending();
        return *answer;
    }
    // Keeps the order of the answer, since the listing test compares order as well as content.
    std::vector<std::string> relatives(const json& request) {
        auto answer = ask(request);
        std::vector<std::string> names;
        EXPECT_EQ(answer.error, std::nullopt);
        const json listing = answer.value.value_or(json::object());
        for (const auto& file : listing["files"])
            names.push_back(file["relative"]);
        return names;
    }
    // A list with one card. The same call builds both the request and the expected answer, so a
    // card has to come back unchanged.
    json cardList(std::string id, int position = 0) {
        return json::array(
            {{{"id", id}, {"position", position}, {"src", pngDataUrl()}, {"width", 20}}});
    }

    TempFolder home, folder;
    std::string root;
    std::shared_ptr<EditorContext> editor;
    cards::ImageCardStore store{""};
};

// Covers what is listed, in which order, and what is passed over: links, a FIFO, hidden entries
// and tool folders.
TEST_F(BatchFolder, ListingOrderDepthAndSkippedEntries) {
    put("b.txt");
    put("a10.txt");
    put("a9.txt");
    put("sub1/one.txt");
    put("sub2/two.txt");
    put("node_modules/x.txt");
    put("venv/y.txt");
    // Differs from a skipped name by case only, so it is walked. It sorts before sub1 and sub2, is
    // pushed first and therefore comes out last.
    put("Node_Modules/z.txt");
    put(".hidden/h.txt");
    put(".dot.txt");
    // If links were followed, b.txt would appear a second time under this name, and one.txt a
    // second time through linkdir.
    fs::create_symlink(root + "/b.txt", root + "/link.txt");
    fs::create_directory_symlink(root + "/sub1", root + "/linkdir");
    ::mkfifo((root + "/fifo.txt").c_str(), 0600);
    // Files in name order (numbers by value) before subfolders; the later subfolder first.
    EXPECT_EQ(relatives({{"action", "batchScanFolder"}, {"folder", root}}),
              (std::vector<std::string>{"a9.txt", "a10.txt", "b.txt", "sub2/two.txt",
                                        "sub1/one.txt", "Node_Modules/z.txt"}));
    // The request above leaves "recursive" out and still gets subfolders, so only an explicit
    // false limits the listing to the top folder.
    EXPECT_EQ(relatives({{"action", "batchScanFolder"}, {"folder", root}, {"recursive", false}}),
              (std::vector<std::string>{"a9.txt", "a10.txt", "b.txt"}));
    EXPECT_EQ(ask({{"action", "batchScanFolder"}, {"folder", ""}}).error,
              "Choose a folder to scan.");
    // A path that exists but is a file fails the O_DIRECTORY open and gets the same answer as a
    // missing folder.
    EXPECT_EQ(ask({{"action", "batchScanFolder"}, {"folder", root + "/b.txt"}}).error,
              "The selected folder could not be found.");
}

TEST_F(BatchFolder, ExtensionsSizesLockedHeadsAndTruncation) {
    put("a.txt");
    put("b.MD");
    put("noext");
    put("c.json");
    // Exactly at the limit of 16 * 1024 * 1024 bytes, so it is listed; over.log is one byte larger
    // and is not.
    put("exact.log", std::string(16'777'216, 'x'));
    put("over.log", std::string(16'777'217, 'x'));
    // Blank lines before the begin line do not hide the lock, but the byte order mark in bom.txt
    // does.
    put("locked.txt", "\n\n" + locked_text);
    put("bom.txt", "\xEF\xBB\xBF" + locked_text);
    const json listing = batch::listBatchFolder(root, true, {}).value();
    // Compared in canonical form because the listing resolves links in the path of the temporary
    // folder.
    EXPECT_EQ(listing["folder"], fs::canonical(root).string());
    EXPECT_EQ(listing["truncated"], false);
    std::map<std::string, json> byName;
    for (const auto& file : listing["files"])
        byName[file["name"]] = file;
    // Eight files were put, and only over.log is missing.
    EXPECT_EQ(byName.size(), 7u);
    EXPECT_EQ(byName["exact.log"]["size"], 16'777'216);
    EXPECT_FALSE(byName.contains("over.log"));
    EXPECT_EQ(byName["locked.txt"]["locked"], true);
    EXPECT_EQ(byName["bom.txt"]["locked"], false);
    EXPECT_EQ(byName["a.txt"]["locked"], false);

    // Runs the extension list through normalizedExtensions first, as the set passed to
    // listBatchFolder has to be in that form.
    auto names = [&](const json& extensions) {
        std::vector<std::string> found;
        const json listing =
            batch::listBatchFolder(root, true, batch::normalizedExtensions(extensions)).value();
        for (const auto& file : listing["files"])
            found.push_back(file["name"]);
        return found;
    };
    // The entry " .TXT" becomes "txt", and "md" finds b.MD because the extension of the file is
    // lower-cased as well.
    EXPECT_EQ(names(json::array({" .TXT", "md"})),
              (std::vector<std::string>{"a.txt", "b.MD", "bom.txt", "locked.txt"}));
    EXPECT_EQ(names(json::array({"*"})).size(), 7u);
    EXPECT_EQ(names(json::array({"json", 3})).size(), 7u); // not a list of texts: every extension

    fs::remove_all(root);
    fs::create_directories(root);
    // Fills the folder to exactly the limit, where the list must still count as complete.
    for (int i = 0; i < 2000; ++i)
        put("f" + std::to_string(i) + ".txt");
    auto full = batch::listBatchFolder(root, true, {}).value();
    EXPECT_EQ(full["files"].size(), 2000u);
    EXPECT_EQ(full["truncated"], false);
    // Sorts after all the "f" names, so it is the one that no longer fits and f1999.txt stays last
    // at index 1999.
    put("g.txt");
    full = batch::listBatchFolder(root, true, {}).value();
    EXPECT_EQ(full["files"].size(), 2000u);
    EXPECT_EQ(full["truncated"], true);
    EXPECT_EQ(full["files"][1999]["name"], "f1999.txt");
}

// Tries the ways a path can look as if it were inside the folder without being so, then checks
// ordinary reads, refused requests and a real write.
TEST_F(BatchFolder, ReadsAndWritesStayInsideTheFolder) {
    // The last letter takes two bytes in UTF-8, which makes the later change of encoding visible
    // in the bytes.
    const std::string plain = put("plain.txt", "caf\xC3\xA9");
    const std::string outside = (folder.path() / "other.txt").string();
    writeBytes(outside, "outside");
    fs::create_symlink(plain, root + "/link.txt");
    // Links to the parent of root, so root/up/other.txt begins with the right folder as text while
    // naming the outside file.
    fs::create_directory_symlink(folder.path(), root + "/up");
    ::mkfifo((root + "/fifo").c_str(), 0600);
    put("big.txt", std::string(16'777'217, 'x'));
    struct Case {
        const char* name;
        std::string path;
        std::string readError;
        int code;
    };
    // Code 2 means the path ends in something other than a regular file, and root/up counts
    // because it is itself a link. Code 3 means the file opened well but its kernel path lies
    // elsewhere. Code 4 comes from the size check, after both others have passed.
    const Case cases[] = {
        {"link to a file", root + "/link.txt", "Only regular files can be processed.", 2},
        {"FIFO", root + "/fifo", "Only regular files can be processed.", 2},
        {"folder", root + "/up", "Only regular files can be processed.", 2},
        {"dot-dot", root + "/../other.txt", "File path is outside the selected folder.", 3},
        {"through a linked folder", root + "/up/other.txt",
         "File path is outside the selected folder.", 3},
        {"too large", root + "/big.txt", "File exceeds the 16 MB batch size limit.", 4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto read = batch::batchRead(root, row.path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), row.readError);
        EXPECT_EQ(read.failure().code, row.code);
        if (row.code == 4) continue; // only reading has a size limit
        auto written =
            batch::batchWrite(root, row.path, std::nullopt, "new", json::object(), store);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.failure().code, row.code);
        // The text for an outside path is shared by reading and writing; only this refusal has its
        // own wording for a write.
        if (row.code == 2) {
            EXPECT_EQ(written.error(), "Only regular files can be written.");
        }
    }
    // Both files were within reach of the refused writes, one through the linked folder and one
    // through link.txt, and must hold their old bytes.
    EXPECT_EQ(readBytes(outside), "outside");
    EXPECT_EQ(readBytes(plain), "caf\xC3\xA9");

    auto read = batch::batchRead(root, plain);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->reply["text"], "caf\xC3\xA9");
    EXPECT_EQ(read->reply["encoding"], "utf8");
    EXPECT_EQ(read->reply["revision"], *documents::currentRevision(plain));

    // Opening for a write fails as ENOENT, which gives the wording of a read failure, and no file
    // may appear.
    const auto missing = ask({{"action", "batchWriteFile"},
                              {"folder", root},
                              {"path", root + "/missing.txt"},
                              {"text", "x"}});
    EXPECT_EQ(missing.error,
              "The file “missing.txt” couldn’t be opened because there is no such file.");
    EXPECT_FALSE(fs::exists(root + "/missing.txt"));
    // The text is missing here and the path in the next request; each is refused with the message
    // of its own action.
    EXPECT_EQ(ask({{"action", "batchWriteFile"}, {"folder", root}, {"path", plain}}).error,
              "Invalid batch write request.");
    EXPECT_EQ(ask({{"action", "batchReadFile"}, {"folder", root}}).error,
              "Invalid batch read request.");
    EXPECT_EQ(ask({{"action", "batchWriteFile"},
                   {"folder", root},
                   {"path", plain},
                   {"text", "x"},
                   {"encoding", "utf-7"}})
                  .error,
              "Choose a supported text encoding.");

    ::chmod(plain.c_str(), 0640);
    // The file was given mode 0640 just before. The write replaces the file, so the mode has to be
    // carried over to the new one.
    const auto wrote = ask({{"action", "batchWriteFile"},
                            {"folder", root},
                            {"path", plain},
                            {"text", "caf\xC3\xA9"},
                            {"encoding", "windows-1252"}});
    ASSERT_EQ(wrote.error, std::nullopt);
    // Two bytes in UTF-8 have become the single byte E9 of windows-1252.
    EXPECT_EQ(readBytes(plain), "caf\xE9");
    EXPECT_EQ((*wrote.value)["revision"], *documents::currentRevision(plain));
    struct stat status;
    ::stat(plain.c_str(), &status);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Follows one file through its states: plain with cards, changed from outside, written again, and
// locked.
TEST_F(BatchFolder, ImageCardsFollowTheText) {
    const std::string plain = put("plain.txt", "0123456789");
    // Written with cards: they become the record of the new revision, and come back on read.
    auto wrote = ask({{"action", "batchWriteFile"},
                      {"folder", root},
                      {"path", plain},
                      {"text", "0123456789"},
                      {"imageCards", cardList("a", 4)}});
    ASSERT_EQ(wrote.error, std::nullopt);
    auto read = ask({{"action", "batchReadFile"}, {"folder", root}, {"path", plain}});
    // The cards come back because the read finds the file at the revision they were stored under.
    EXPECT_EQ((*read.value)["imageCards"], cardList("a", 4));
    // A record of another revision gives no cards.
    writeBytes(plain, "0123456789!");
    // One byte was added behind the app's back, so the current revision no longer fits the stored
    // record.
    read = ask({{"action", "batchReadFile"}, {"folder", root}, {"path", plain}});
    EXPECT_FALSE(read.value->contains("imageCards"));

    // Locked text written: the record goes, even with cards sent.
    ask({{"action", "batchWriteFile"},
         {"folder", root},
         {"path", plain},
         {"text", "plain"},
         {"imageCards", cardList("b")}});
    // The record must exist first, or its absence after the locked write would prove nothing. Its
    // path is built from the canonical path because batchWrite stores under the path the kernel
    // reports.
    ASSERT_TRUE(fs::exists(store.recordPath(fs::canonical(plain))));
    ask({{"action", "batchWriteFile"},
         {"folder", root},
         {"path", plain},
         {"text", locked_text},
         {"imageCards", cardList("c")}});
    EXPECT_FALSE(fs::exists(store.recordPath(fs::canonical(plain))));

    // A locked file's sealed record is answered on read.
    writeBytes(store.recordPath(fs::canonical(plain)), R"({"revision":"old","sealed":"SEALED"})");
    read = ask({{"action", "batchReadFile"}, {"folder", root}, {"path", plain}});
    // The planted record says "old" as its revision and is answered all the same, since a locked
    // text is matched by path alone.
    EXPECT_EQ((*read.value)["sealedImageCards"], "SEALED");
}

// Calls the store directly, without batchWrite in front, to show that the store itself refuses
// cards for a locked file.
TEST_F(BatchFolder, CardsAreNeverStoredInTheClearBesideALockedFile) {
    const std::string path = put("locked.txt", locked_text);
    // The current revision is passed, so the refusal cannot come from a stale one.
    const auto revision = *documents::currentRevision(path);
    writeBytes(store.recordPath(fs::canonical(path)), R"({"revision":"x","cards":[]})");
    // The call itself succeeds and holds false. The plain record planted before must be gone
    // afterwards too.
    EXPECT_FALSE(*store.storeCards(cardList("a"), fs::canonical(path), revision));
    EXPECT_FALSE(fs::exists(store.recordPath(fs::canonical(path))));
}

} // namespace
} // namespace gwpp::testing
