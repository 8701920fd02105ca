/*
 * Checks the renameFile and deleteFile actions on real files, along with the records that belong
 * to a file: cards, passed to run call by call, and local history, reached through the fixture's
 * pointer. Trashing goes through the recording file manager, except in the last test, which calls
 * the GIO one directly. After a refusal the tests look at the disk again, since an error reply
 * alone does not show that nothing moved.
 */
#include "bridge/documents/revision_token.hpp"
#include "platform/gtk/gio_file_manager.hpp"
#include "project/tests/fake_card_records.hpp"
#include "project/tests/project_fixture.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class RenameDeleteTest : public testing::ProjectFixture {
protected:
    testing::FakeCardRecords cards;
};

TEST_F(RenameDeleteTest, RefusedNamesChangeNothing) {
    const std::string a = write("a.txt", "a");
    write("b.txt", "b");
    fs::create_directory(root + "/sub");
    // The last name is built with its length so that the zero byte stays inside it. A number is
    // refused with the same sentence as a bad string.
    for (const json& name : {json("sub/b.txt"), json("."), json(".."), json("   "), json(""),
                             json(3), json(std::string("x\0y", 3))})
        EXPECT_EQ(run("renameFile", {{"path", a}, {"name", name}})["error"],
                  "Enter a valid file name without folders.")
            << name.dump();
    // A rename does not overwrite: both files are read back below.
    EXPECT_EQ(run("renameFile", {{"path", a}, {"name", "b.txt"}})["error"],
              "A file with that name already exists.");
    EXPECT_EQ(run("renameFile", {{"path", root + "/sub"}, {"name", "c"}})["error"],
              "Only regular files can be renamed.");
    // 300 bytes is more than common Linux file systems allow in a name, and the reply is the
    // system's own error text.
    EXPECT_EQ(run("renameFile", {{"path", a}, {"name", std::string(300, 'n')}})["error"],
              "File name too long");
    EXPECT_EQ(testing::readBytes(a), "a");
    EXPECT_EQ(testing::readBytes(root + "/b.txt"), "b");
}

TEST_F(RenameDeleteTest, RenameMovesTheFileAndItsCards) {
    const std::string a = write("a.txt", "a");
    cards.records[a] = {"old", json::array({json{{"id", "c"}}})};
    // Renaming to the same name succeeds, and the cards must not be dropped as if their old path
    // had gone.
    const json same = run("renameFile", {{"path", a}, {"name", "a.txt"}}, &cards);
    EXPECT_EQ(same["path"], a);
    EXPECT_TRUE(cards.records.count(a));

    // The leading space is kept as part of the name, although a name of spaces alone is refused.
    const json moved = run("renameFile", {{"path", a}, {"name", " lead.txt"}}, &cards);
    const std::string dest = root + "/ lead.txt";
    EXPECT_EQ(moved, json({{"path", dest},
                           {"name", " lead.txt"},
                           {"revision", *documents::currentRevision(dest)}}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(cards.records.count(a), 0u);
    // The record was stored with revision "old"; after the move it carries the one in the reply,
    // so it matches the file at its new path.
    EXPECT_EQ(cards.records.at(dest).revision, moved["revision"]);
}

TEST_F(RenameDeleteTest, HistoryFollowsARenameAndGoesWithAPermanentDelete) {
    project::LocalHistory store(base + "/support/History", base + "/support");
    // run reads this pointer on each call, so the rename and both deletes below work on this
    // store.
    history = &store;
    const std::string a = write("a.txt", "a");
    store.record(a, "a.txt", "a", true);
    run("renameFile", {{"path", a}, {"name", "b.txt"}});
    const std::string b = root + "/b.txt";
    // The rename copies the history to the new path, so both paths list one entry.
    EXPECT_EQ(store.list(b).size(), 1u);
    EXPECT_EQ(store.list(a).size(), 1u); // the old key stays until it is forgotten
    run("deleteFile", {{"path", b}, {"mode", "trash"}});
    // Moving a file to the trash leaves its history in place.
    EXPECT_EQ(store.list(b).size(), 1u);
    // The first b.txt is now in the trash, so a new one is needed for the permanent delete.
    write("b.txt", "again");
    run("deleteFile", {{"path", b}, {"mode", "permanent"}});
    EXPECT_EQ(store.list(b), json::array());
}

TEST_F(RenameDeleteTest, DeleteModesAndRefusals) {
    const std::string a = write("a.txt", "a");
    fs::create_directory(root + "/sub");
    const std::string fifo = root + "/pipe";
    ::mkfifo(fifo.c_str(), 0600);
    // An absent file is an answer to a check, not an error.
    EXPECT_EQ(run("deleteFile", {{"path", root + "/absent"}, {"mode", "check"}}),
              json({{"deleted", false}, {"missing", true}, {"path", root + "/absent"}}));
    // Modes are compared with their case, so "Trash" is not "trash".
    EXPECT_EQ(run("deleteFile", {{"path", a}, {"mode", "Trash"}})["error"],
              "Choose Trash or permanent deletion.");
    EXPECT_EQ(run("deleteFile", {{"path", root + "/sub"}})["error"],
              "Only files can be deleted from the editor.");
    EXPECT_EQ(run("deleteFile", {{"path", fifo}})["error"], "Only regular files can be deleted.");
    // A check reports that the file exists and deletes nothing.
    EXPECT_EQ(run("deleteFile", {{"path", a}, {"mode", "check"}}),
              json({{"exists", true}, {"deleted", false}, {"path", a}}));
    EXPECT_TRUE(fs::exists(a));
}

TEST_F(RenameDeleteTest, TrashMovesALinkNotItsTarget) {
    const std::string target = write("target.txt", "t");
    const std::string link = root + "/link.txt";
    fs::create_symlink(target, link);
    // No mode is sent and the reply says trash, so that is the default.
    const json reply = run("deleteFile", {{"path", link}}, &cards);
    EXPECT_EQ(reply["deleted"], true);
    EXPECT_EQ(reply["mode"], "trash");
    EXPECT_FALSE(reply.contains("canonicalPath"));
    EXPECT_TRUE(fs::exists(target));
    // symlink_status looks at the link itself; a plain exists would follow it to the target.
    EXPECT_FALSE(fs::symlink_status(link).type() == fs::file_type::symlink);
    EXPECT_EQ(files.trashed, std::vector<std::string>{link});
}

TEST_F(RenameDeleteTest, PermanentDeleteRemovesTheCardsOfBothPaths) {
    const std::string target = write("real/doc.txt", "d");
    fs::create_directory_symlink(root + "/real", root + "/alias");
    const std::string viaAlias = root + "/alias/doc.txt";
    cards.records[target] = {"r", json::array()};
    // The delete names the path through alias, while the cards are stored under the real path.
    // Removing only the cards of the path in the request would leave them behind.
    const json reply = run("deleteFile", {{"path", viaAlias}, {"mode", "permanent"}}, &cards);
    EXPECT_EQ(reply["canonicalPath"], target);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(cards.records.empty());
}

TEST_F(RenameDeleteTest, GioTrashFollowsTheFreedesktopLayout) {
    // The data folder is read once per process, so it is set before GIO first asks for it.
    const std::string data = base + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string doc = write("gone.txt", "bytes");
    // This manager moves files to the desktop trash, which XDG_DATA_HOME has placed inside the
    // test's folder.
    gtk::GioFileManager gio;
    auto trashed = gio.moveToTrash(doc);
    ASSERT_TRUE(trashed.ok()) << trashed.error();
    EXPECT_FALSE(fs::exists(doc));
    EXPECT_EQ(testing::readBytes(data + "/Trash/files/gone.txt"), "bytes");
    // The layout pairs each trashed file with a .trashinfo file of the same name, which records
    // where it came from.
    EXPECT_TRUE(fs::exists(data + "/Trash/info/gone.txt.trashinfo"));
    // The file has already gone from this path, so a second move must report failure.
    EXPECT_FALSE(gio.moveToTrash(doc).ok());
}

} // namespace
} // namespace gwpp
