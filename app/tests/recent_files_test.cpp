// The recent lists: recording, removal, the menu titles and the page's actions.

#include "app_fixture.hpp"
#include "bridge/workspace_routes.hpp"
#include "shell/recent_files/recent_menu.hpp"

namespace gwpp::testing {
namespace {

using nlohmann::json;

// Gives count distinct absolute paths: numbered(3) is /p/0.txt, /p/1.txt, /p/2.txt. The file names
// differ too, so menu titles made from them need no folder added.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back("/p/" + std::to_string(i) + ".txt");
    return paths;
}

TEST(NoteRecentPath, PutsThePathFirstAndKeepsForty) {
    struct Row {
        const char* name;
        json before; // recentFiles
        json request;
        json after; // null: refused, nothing changed
    };
    const auto forty = numbered(40);
    // Lists are newest first, so the entry that falls out is the last one, /p/39.txt. The result
    // is /p/new.txt followed by /p/0.txt to /p/38.txt, again 40 entries.
    auto expectedAfter41 = std::vector<std::string>{"/p/new.txt"};
    expectedAfter41.insert(expectedAfter41.end(), forty.begin(), forty.end() - 1);
    const std::vector<Row> rows = {
        {"moves to the front",
         json::array({"/b/y.txt", "/a/x.txt"}),
         {{"path", "/a/x.txt"}, {"kind", "file"}},
         json::array({"/a/x.txt", "/b/y.txt"})},
        {"a rename drops the old path",
         json::array({"/a/old.txt", "/b/y.txt"}),
         {{"path", "/a/new.txt"}, {"kind", "file"}, {"previousPath", "/a/old.txt"}},
         json::array({"/a/new.txt", "/b/y.txt"})},
        {"the 41st drops the oldest",
         json(forty),
         {{"path", "/p/new.txt"}, {"kind", "file"}},
         json(expectedAfter41)},
        {"a previousPath that is no string is ignored",
         json::array({"/b/y.txt"}),
         {{"path", "/a/x.txt"}, {"kind", "file"}, {"previousPath", 3}},
         json::array({"/a/x.txt", "/b/y.txt"})},
        {"a relative path",
         json::array({"/b/y.txt"}),
         {{"path", "a/x.txt"}, {"kind", "file"}},
         nullptr},
        {"a path that is no string", json::array(), {{"path", 1}, {"kind", "file"}}, nullptr},
        {"an unknown kind", json::array(), {{"path", "/a"}, {"kind", "link"}}, nullptr},
        {"no kind", json::array(), {{"path", "/a"}}, nullptr},
    };
    for (const auto& row : rows) {
        // Every row gets defaults of its own, so it cannot see what an earlier row stored.
        headless::MemoryDefaults defaults;
        defaults.values["recentFiles"] = row.before;
        const auto result = noteRecentPath(defaults, row.request);
        // A refusal must carry both the message and the code and leave the stored list equal to
        // what the row put there.
        if (row.after.is_null()) {
            ASSERT_FALSE(result) << row.name;
            EXPECT_EQ(result.error(), "The file name is invalid.") << row.name;
            EXPECT_EQ(result.failure().code, 258) << row.name;
            EXPECT_EQ(defaults.values["recentFiles"], row.before) << row.name;
        } else {
            ASSERT_TRUE(result) << row.name;
            EXPECT_EQ(defaults.values["recentFiles"], row.after) << row.name;
        }
        // No row asks for a folder, so this key would mean that a file request touched the wrong
        // list.
        EXPECT_FALSE(defaults.values.contains("recentFolders")) << row.name;
    }
}

TEST(RewriteRecentPaths, RemovesStandardisedMatchesOnlyFromFiles) {
    headless::MemoryDefaults defaults;
    // The stored /a/./x.txt differs from /a/x.txt as text and matches only once it is
    // standardised. The folder entry equals the path exactly and must still stay.
    defaults.values = {{"recentFiles", {"/a/./x.txt", "/b/y.txt"}},
                       {"recentFolders", {"/a/x.txt"}}};
    EXPECT_TRUE(rewriteRecentPaths(defaults, {"/a/x.txt"}));
    EXPECT_EQ(defaults.values["recentFiles"], json::array({"/b/y.txt"}));
    EXPECT_EQ(defaults.values["recentFolders"], json::array({"/a/x.txt"}));
    // False means that nothing matched, so a caller can tell a change from none.
    EXPECT_FALSE(rewriteRecentPaths(defaults, {"/c/z.txt"})) << "nothing to remove";
}

TEST(RecentMenuTitle, ShortensInTheMiddleAndBlanksControls) {
    // Two letters show which side of the cut the kept characters came from.
    const std::string sixty = std::string(30, 'a') + std::string(30, 'b');
    struct Row {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts characters and includes the ellipsis; an odd remainder gives its extra
    // character to the start. At 50, 49 are left: 25 from the front and 24 from the back. At 35,
    // 34 split into 17 and 17. The last row has 51 characters in 52 bytes and must come out as 50
    // characters with its final letter whole.
    const std::vector<Row> rows = {
        {"short stays", "notes.md", 50, "notes.md"},
        {"exactly the limit", std::string(50, 'x'), 50, std::string(50, 'x')},
        {"60 characters at 50", sixty, 50, std::string(25, 'a') + "\u2026" + std::string(24, 'b')},
        {"35 is 17 + 1 + 17", std::string(40, 'c'), 35,
         std::string(17, 'c') + "\u2026" + std::string(17, 'c')},
        {"controls become spaces", "a\tb\nc", 50, "a b c"},
        {"characters, not bytes", std::string(50, 'x') + "\u00e9", 50,
         std::string(25, 'x') + "\u2026" + std::string(23, 'x') + "\u00e9"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(recentMenuTitle(row.text, row.limit), row.expected) << row.name;
}

TEST(RecentFileMenuEntries, TellsSameNamesApartAndDropsRepeats) {
    // Takes the place of the file system: a path containing "gone" counts as deleted, so no row
    // needs real files.
    const auto available = [](const std::string& path) {
        return path.find("gone") == std::string::npos;
    };
    struct Row {
        const char* name;
        std::vector<std::string> stored;
        std::vector<std::string> titles;
    };
    // Equal names get the shortest folder tail that tells them apart: for /x/a/b and /y/a/b the
    // tails b and a/b still match, so the third folder is added. Of two spellings of one name the
    // first entry stays, spelled as stored. The NUL entry passes its length, 6, because a plain
    // literal would end at the NUL and turn into an ordinary /p/a.
    const std::vector<Row> rows = {
        {"one folder up tells them apart",
         {"/p/one/readme.md", "/p/two/readme.md"},
         {"readme.md \u2014 one", "readme.md \u2014 two"}},
        {"the first differing tail",
         {"/x/a/b/readme.md", "/y/a/b/readme.md"},
         {"readme.md \u2014 x/a/b", "readme.md \u2014 y/a/b"}},
        {"names compare without case",
         {"/p/a/README.md", "/p/b/readme.md"},
         {"README.md \u2014 a", "readme.md \u2014 b"}},
        {"in the root folder",
         {"/readme.md", "/p/readme.md"},
         {"readme.md \u2014 /", "readme.md \u2014 p"}},
        {"a deleted file is marked", {"/gone/x.txt"}, {"x.txt \u2014 Unavailable"}},
        {"decomposed and precomposed are one",
         {"/p/cafe\u0301.txt", "/p/caf\u00e9.txt"},
         {"cafe\u0301.txt"}},
        {"relative and NUL entries are skipped",
         {"notes.txt", std::string("/p/a\0b", 6), "/p/./x.txt"},
         {"x.txt"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> titles;
        for (const auto& entry : recentFileMenuEntries(row.stored, available))
            titles.push_back(entry.title);
        EXPECT_EQ(titles, row.titles) << row.name;
    }
    // The thirty names are distinct, so the list is short because of the menu's limit and not
    // because repeats were dropped.
    const auto eleven = recentFileMenuEntries(numbered(30), available);
    EXPECT_EQ(eleven.size(), 11u) << "the 11th says there are more";
    // The entry's path is standardised as well, not just the title made from it.
    EXPECT_EQ(recentFileMenuEntries({"/p/./x.txt"}, available).at(0).path, "/p/x.txt");
}

// Sends bridge requests from the page of one shown window, opened after the app has finished
// launching. The send method runs no queue itself, so the tests rely on post having the answer
// when it returns.
class RecentActions : public AppFixture {
protected:
    RecentActions() {
        app->finishLaunching();
        sender = openShown();
    }
    std::shared_ptr<headless::PageAnswer> send(json keys) { return webOf(*sender).post(keys); }
    std::shared_ptr<EditorContext> sender;
};

TEST_F(RecentActions, RecordRecentReachesTheDesktopsListToo) {
    // Lists that were never stored come back as empty arrays, not as null.
    EXPECT_EQ(send({{"action", "recentItems"}})->value,
              json({{"recentFiles", json::array()}, {"recentFolders", json::array()}}));
    send({{"action", "recordRecent"}, {"path", "/w/a.txt"}, {"kind", "file"}});
    send({{"action", "recordRecent"}, {"path", "/w/proj"}, {"kind", "folder"}});
    // The previousPath makes this a rename: /w/a.txt leaves the page's list, and the platform gets
    // one move call instead of an add.
    send({{"action", "recordRecent"},
          {"path", "/w/b.txt"},
          {"kind", "file"},
          {"previousPath", "/w/a.txt"}});
    // A refused path must not reach the platform either, so three calls are expected below
    // although four requests were sent.
    const auto refused = send({{"action", "recordRecent"}, {"path", "b.txt"}, {"kind", "file"}});
    EXPECT_EQ(refused->error, "The file name is invalid.");
    EXPECT_EQ(send({{"action", "recentItems"}})->value,
              json({{"recentFiles", {"/w/b.txt"}}, {"recentFolders", {"/w/proj"}}}));
    using Call = headless::RecordingRecentDocuments::Call;
    EXPECT_EQ(platform.recentDocs.calls,
              (std::vector<Call>{{"add", "/w/a.txt", false},
                                 {"add", "/w/proj", true},
                                 {"move", "/w/a.txt -> /w/b.txt", false}}));
    // A list holding anything but strings reads as empty.
    defaults.values["recentFolders"] = json::array({"/w/x", 1});
    EXPECT_EQ((*send({{"action", "recentItems"}})->value)["recentFolders"], json::array());
}

TEST_F(RecentActions, RelinkingNamesThePanelAndShowsTheLabelAsText) {
    // Opened without a label first, to show that title and message stay empty for an ordinary
    // open.
    send({{"action", "openProject"}});
    // The label is longer than the panel shows: of 200 characters the message keeps 160.
    send({{"action", "openProject"}, {"relinkLabel", std::string(200, 'r')}});
    const auto& opened = platform.scriptedPanels.opened;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].title, "");
    EXPECT_EQ(opened[0].message, "");
    EXPECT_EQ(opened[1].title, "Relink Project Folder");
    EXPECT_EQ(opened[1].message, std::string(160, 'r'));
    EXPECT_TRUE(opened[1].folders);
}

} // namespace
} // namespace gwpp::testing

namespace gwpp {
namespace {

TEST(DeletedPaths, OnlyADeletedReplyNamesItsPathAndItsCanonicalPath) {
    using nlohmann::json;
    // The file is named through a link, so the request's path and the canonical path differ. Both
    // are returned, the request's first.
    const json request = {{"action", "deleteFile"}, {"path", "/p/link/a.txt"}};
    EXPECT_EQ(deletedPaths(request, {{"deleted", true}, {"canonicalPath", "/p/real/a.txt"}}),
              (std::vector<std::string>{"/p/link/a.txt", "/p/real/a.txt"}));
    // An empty canonical path adds no entry, so the result never holds an empty string here.
    EXPECT_EQ(deletedPaths(request, {{"deleted", true}, {"canonicalPath", ""}}),
              std::vector<std::string>{"/p/link/a.txt"});
    // Only the boolean true counts as deleted, so the string "yes" yields nothing. A reply that is
    // no object, or a request without a path, gives an empty list instead of an exception.
    EXPECT_TRUE(deletedPaths(request, {{"deleted", false}}).empty());
    EXPECT_TRUE(deletedPaths(request, {{"deleted", "yes"}}).empty());
    EXPECT_TRUE(deletedPaths(request, json(true)).empty());
    EXPECT_TRUE(deletedPaths({{"action", "deleteFile"}}, {{"deleted", true}}).empty());
}

} // namespace
} // namespace gwpp
