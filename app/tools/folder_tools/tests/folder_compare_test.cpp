/*
 * Checks compareFolders and readPair on two real folders, "left" and "right", inside one temporary
 * folder. The comparison tests look at the counts and at the order and kind of the changes, also
 * when the tree changes during a job or a folder cannot be listed. The pair tests hand over
 * revisions as a page would after a scan, and check which files, roots and paths are refused and
 * with what sentence.
 */
#include "folder_fixture.hpp"
#include "tools/folder_tools/folder_compare.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"
#include "tools/folder_tools/folder_walk.hpp"

namespace gwpp::testing {
namespace {

using namespace folder_tools;
using nlohmann::json;

// Holds the two sides and what a job needs to run. The job and the arena are members because a
// JobContext only refers to them, so they must outlive each call made with it.
class CompareFixture : public ::testing::Test {
protected:
    CompareFixture() {
        fs::create_directories(left());
        fs::create_directories(right());
    }
    fs::path left() const { return temp.path() / "left"; }
    fs::path right() const { return temp.path() / "right"; }
    Result<json> compare(const base::DirectoryCalls& calls = base::systemDirectoryCalls()) {
        return compareFolders(left().string(), right().string(), JobContext{job, arena, calls});
    }
    // Walks the side afresh with a job of its own, leaving the fixture's job untouched. The walk's
    // result lives until the end of the whole expression, so the record's pointer to its folder is
    // still good when the revision is made.
    std::string revisionOf(const fs::path& root, const std::string& path) {
        auto opened = FolderScanRoot::open(root.string(), true, base::systemDirectoryCalls());
        FolderJob walkJob;
        return fileAt(*walk(*opened, walkJob), path).stamp.revision();
    }
    // Both revisions are taken right before the read, so the files count as unchanged. A test of a
    // stale revision has to call readPair itself with one saved earlier.
    Result<json> pair(const std::string& path, std::string leftRoot = {}) {
        if (leftRoot.empty()) leftRoot = left().string();
        return readPair(
            {leftRoot, right().string(), path, revisionOf(left(), path), revisionOf(right(), path)},
            JobContext{job, arena});
    }

    TempFolder temp;
    FolderJob job;
    tbb::task_arena arena{4};
};

TEST_F(CompareFixture, ListsAddedRemovedAndChangedFilesInPathOrder) {
    makeFile(left() / "same.txt", "same");
    makeFile(right() / "same.txt", "same");
    makeFile(left() / "gone.txt", "old");
    makeFile(right() / "new.txt", "fresh");
    makeFile(left() / "sub/edit.txt", "abcd");
    // Both versions have 4 bytes, so only their contents show the change; "grown.txt" differs in
    // size already.
    makeFile(right() / "sub/edit.txt", "abce");
    makeFile(left() / "grown.txt", "ab");
    makeFile(right() / "grown.txt", "abc");
    makeFile(left() / "shared.txt", "one file");
    // Two names for one file on disk must count as unchanged, which with "same.txt" makes the two
    // expected below.
    fs::create_hard_link(left() / "shared.txt", right() / "shared.txt");
    makeFile(left() / "caf\xc3\xa9", "x");
    makeFile(right() / "cafe\xcc\x81", "x");
    const auto reply = compare();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["unchanged"], 2);
    EXPECT_EQ((*reply)["unreadable"], 0);
    EXPECT_EQ((*reply)["left"], left().string());
    json kinds = json::array();
    for (const auto& change : (*reply)["changes"])
        kinds.push_back(change["path"].get<std::string>() + " " +
                        change["kind"].get<std::string>());
    // NFC on one side and NFD on the other are two names; equal in text order, their bytes
    // decide.
    EXPECT_EQ(kinds, json({"cafe\xcc\x81 added", "caf\xc3\xa9 removed", "gone.txt removed",
                           "grown.txt changed", "new.txt added", "sub/edit.txt changed"}));
    // The last of the six changes, "sub/edit.txt", exists on both sides and so carries a size and
    // a revision for each.
    const json& edit = (*reply)["changes"][5];
    EXPECT_EQ(edit["leftSize"], 4);
    EXPECT_EQ(edit["rightSize"], 4);
    EXPECT_EQ(edit["leftRevision"], revisionOf(left(), "sub/edit.txt"));
    EXPECT_EQ(edit["rightRevision"], revisionOf(right(), "sub/edit.txt"));
    // Index 2 is "gone.txt", which only the left side has, so there is no size to give for the
    // right.
    EXPECT_FALSE((*reply)["changes"][2].contains("rightSize"));
}

// Folders whose names share a prefix sort differently by whole path and by folder: each file
// still meets its counterpart.
TEST_F(CompareFixture, PairsFilesAcrossFoldersWhoseNamesShareAPrefix) {
    // By whole path "a-b/y" comes before "a/z", since "-" is below "/"; by folder "a" comes before
    // "a-b". Each file holds its own name, so one paired with the wrong counterpart would show up
    // as changed.
    for (const std::string name : {"a/b/x", "a/z", "a-b/y", "a.txt", "ab", "a/b/c/d"}) {
        makeFile(left() / name, name);
        makeFile(right() / name, name);
    }
    makeFile(left() / "a/b/only-left", "l");
    makeFile(right() / "a-b/only-right", "r");
    const auto reply = compare();
    ASSERT_TRUE(reply) << reply.error();
    // All six common files must find their counterpart; a missed one would appear as an added and
    // a removed file instead.
    EXPECT_EQ((*reply)["unchanged"], 6);
    json kinds = json::array();
    for (const auto& change : (*reply)["changes"])
        kinds.push_back(change["path"].get<std::string>() + " " +
                        change["kind"].get<std::string>());
    EXPECT_EQ(kinds, json({"a-b/only-right added", "a/b/only-left removed"}));
}

// What changes between the walk and the comparison counts as unreadable, never as a change;
// the other files of the same folders are compared as ever.
TEST_F(CompareFixture, FilesChangedAfterTheWalkAreUnreadable) {
    for (const std::string name : {"d/grown", "d/swapped", "d/kept", "moved/f", "left-grown"}) {
        makeFile(left() / name, "same");
        makeFile(right() / name, "same");
    }
    makeFile(left() / "d/edited", "abcd");
    makeFile(right() / "d/edited", "abce");
    // The hook is called at each stage, and the tree may change only once, after both walks have
    // made their records.
    const auto changeTree = [&](const char* stage) {
        if (std::string(stage) != "walked") return;
        makeFile(right() / "d/grown", "same, grown");
        fs::remove(right() / "d/swapped");
        // The link leads to a file with the same bytes as the one removed, so following it would
        // wrongly count the file as unchanged.
        fs::create_symlink(right() / "d/kept", right() / "d/swapped");
        // The whole folder is gone under its old name, so here it is the opening of the parent
        // that fails, not that of the file.
        fs::rename(right() / "moved", right() / "elsewhere");
        makeFile(left() / "left-grown", "same, grown");
    };
    const auto reply =
        compareFolders(left().string(), right().string(),
                       JobContext{job, arena, base::systemDirectoryCalls(), changeTree});
    ASSERT_TRUE(reply) << reply.error();
    // The four are "d/grown", "d/swapped", "moved/f" and "left-grown". Only "d/kept" is left as
    // unchanged, and "d/edited" is a real change from before the walk.
    EXPECT_EQ((*reply)["unreadable"], 4);
    EXPECT_EQ((*reply)["unchanged"], 1);
    ASSERT_EQ((*reply)["changes"].size(), 1u);
    EXPECT_EQ((*reply)["changes"][0]["path"], "d/edited");
    EXPECT_EQ((*reply)["changes"][0]["kind"], "changed");
}

TEST_F(CompareFixture, NothingBelowAFolderTheOtherSideCannotReadIsRemoved) {
    makeFile(left() / "locked/a.txt", "a");
    makeFile(left() / "locked/b/c.txt", "c");
    makeFile(right() / "locked/a.txt", "a");
    InjectedCalls calls;
    // Only the right side's folder fails to list; the left side's walk still records both files
    // below "locked".
    calls.unlistable = {"right/locked"};
    const auto reply = compare(calls);
    // The one unreadable entry is the folder itself. The left files below it are neither counted
    // nor reported as removed, because nobody can tell whether the right side has them.
    EXPECT_EQ((*reply)["unreadable"], 1);
    EXPECT_EQ((*reply)["changes"], json::array());
    // An unreadable folder covers everything below it, not just its direct entries, but only at
    // whole components: "lockedx" merely begins with the same letters.
    EXPECT_TRUE(isUnderUnreadable("locked/b/c.txt", {"locked"}));
    EXPECT_FALSE(isUnderUnreadable("lockedx/c.txt", {"locked"}));
    EXPECT_FALSE(isUnderUnreadable("a", {}));
}

TEST_F(CompareFixture, AFolderAndALinkToItAreOneFolder) {
    fs::create_directory_symlink(left(), temp.path() / "alias");
    // The first round passes the same path twice, the second a link that leads to the left folder;
    // both must be refused alike.
    for (const auto& other : {left(), temp.path() / "alias"}) {
        const auto reply = compareFolders(left().string(), other.string(), JobContext{job, arena});
        EXPECT_EQ(reply.error(), "Choose two different folders.");
        // This refusal has the comparison's own domain, so isFolderError, which looks for the
        // folder tools' domain, does not match it.
        EXPECT_EQ(reply.failure().domain, "Glyphwick++ Folder Compare");
    }
}

TEST_F(CompareFixture, ReadsAChangedPairWithinTheLimitAndInAKnownEncoding) {
    // 8 times 1,024 times 1,024 bytes, the largest size still accepted.
    const std::string limit(8'388'608, 'a');
    struct Case {
        const char* name;
        std::string leftBytes, rightBytes;
        std::string expected; // leftText, or the error
    };
    // The strings holding NUL bytes are given with their length, 6 and 3, because without it they
    // would end at the first NUL.
    const Case cases[] = {
        {"exactly 8 MiB", limit, "b", limit},
        {"one byte more", limit + "a", "b",
         "big is larger than the 8 MiB limit for inline text comparison."},
        {"UTF-16 with its mark", std::string("\xff\xfeh\0i\0", 6), "hi", "hi"},
        {"NUL bytes", std::string("a\0b", 3), "ab",
         "nul is not in a supported text encoding. The folder results compare the original "
         "bytes."},
    };
    // Matched to the cases by position, and "big" and "nul" also appear in the expected sentences,
    // so the two lists must be changed together.
    const char* names[] = {"exact", "big", "utf16", "nul"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        makeFile(left() / names[i], cases[i].leftBytes);
        makeFile(right() / names[i], cases[i].rightBytes);
        const auto reply = pair(names[i]);
        // One expected column serves both outcomes: the left text when the read succeeds, the
        // error's sentence when it fails.
        EXPECT_EQ(reply ? (*reply)["leftText"].get<std::string>() : reply.error(),
                  cases[i].expected)
            << cases[i].name;
    }
    // The right file is plain "hi", so both sides give the same text although their bytes differ.
    EXPECT_EQ((*pair("utf16"))["rightText"], "hi");
}

TEST_F(CompareFixture, APairReadRefusesAChangedFileAndARootNotInCanonicalForm) {
    makeFile(left() / "f.txt", "left");
    makeFile(right() / "f.txt", "right");
    // Saved before the right file is rewritten, so the left revision still holds below and the
    // right one does not.
    const std::string leftRevision = revisionOf(left(), "f.txt");
    const std::string rightRevision = revisionOf(right(), "f.txt");
    makeFile(right() / "f.txt", "right, edited");
    const auto changed =
        readPair({left().string(), right().string(), "f.txt", leftRevision, rightRevision},
                 JobContext{job, arena});
    EXPECT_EQ(changed.error(),
              "f.txt changed after the scan began. Scan again to refresh the results.");
    // A trailing slash, a double slash, a ".." piece and a relative path. The first three do lead
    // to the left folder, so it is the form of the path that is refused. The right revision is
    // stale here too, yet the expected sentence is the one for an invalid path, so the root must
    // be judged before the files.
    for (const std::string& root :
         std::vector<std::string>{left().string() + "/", temp.path().string() + "//left",
                                  temp.path().string() + "/right/../left", "left"}) {
        const auto refused = readPair(
            {root, right().string(), "f.txt", leftRevision, rightRevision}, JobContext{job, arena});
        EXPECT_EQ(refused.error(), "Choose a valid folder and regular file.") << root;
    }
    // Both roots are fine this time; the ".." in the file's path alone must lead to the refusal,
    // again ahead of the stale revision.
    const auto badPath =
        readPair({left().string(), right().string(), "../f.txt", leftRevision, rightRevision},
                 JobContext{job, arena});
    EXPECT_EQ(badPath.error(), "Choose a valid folder and regular file.");
}

} // namespace
} // namespace gwpp::testing
