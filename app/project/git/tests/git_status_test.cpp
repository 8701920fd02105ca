// Status parsing on canned porcelain bytes, and status and diffs of real repositories.

#include "base/tests/temp_folder.hpp"
#include "project/git/git_diff.hpp"
#include "project/git/git_status.hpp"
#include "project/git_changes.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::git {
namespace {

using namespace std::string_literals;
using nlohmann::json;
using testing::TempFolder;

// Reduces each change to its kind and path, plus the old path if the row has one, so a test can
// compare the whole list, order included, without the row's other keys.
json rows(const json& status) {
    json list = json::array();
    for (const auto& row : status["changes"]) {
        json brief = {row["kind"], row["path"]};
        if (row.contains("previousPath")) brief.push_back(row["previousPath"]);
        list.push_back(brief);
    }
    return list;
}

// A tracked-file record up to its path: nothing staged, modified in the working tree. The trailing
// space lets a test append just the path and its NUL.
const std::string ordinary = "1 .M N... 100644 100644 100644 aaaa bbbb ";

TEST(StatusParse, KindsPathsAndHeaders) {
    // The s suffix keeps the NULs that separate records; a plain literal would end at the first
    // one. Literals are split where a record starting with a digit follows a NUL, because "\01"
    // would be read as one octal escape.
    const std::string output =
        "# branch.oid 0123456789abcdef\0# branch.head main\0"s + ordinary +
        "file with spaces.txt\0"s + "1 A. N... 000000 100644 100644 0000 bbbb new.txt\0"s +
        "1 D. N... 100644 000000 000000 aaaa 0000 gone.txt\0"s + "? gone.txt\0"s +
        "1 .D N... 100644 100644 000000 aaaa aaaa del.txt\0"s +
        "2 R. N... 100644 100644 100644 aaaa aaaa R100 b/new name\0a/old\0"s +
        "2 C. N... 100644 100644 100644 aaaa aaaa C75 copy.txt\0orig.txt\0"s +
        "u UU N... 100644 100644 100644 100644 a b c both.txt\0"s +
        "? x/.GIT/config\0? a/../b\0? untracked.txt\0! ignored\0"s;
    const auto status = parseStatusOutput(output, false, "/r");
    EXPECT_EQ(status["branch"], "main");
    EXPECT_EQ(status["base"], "head");
    EXPECT_EQ(status["truncated"], false);
    // The two gone.txt records, deleted in the index and then untracked, become one modified row
    // in the place of the first. A copy counts as added and names no source. Ignored files, paths
    // through .git in any letter case and paths with ".." give no row.
    EXPECT_EQ(rows(status), json::parse(R"([
        ["modified", "/r/file with spaces.txt"], ["added", "/r/new.txt"],
        ["modified", "/r/gone.txt"], ["deleted", "/r/del.txt"],
        ["renamed", "/r/b/new name", "/r/a/old"], ["added", "/r/copy.txt"],
        ["conflict", "/r/both.txt"], ["untracked", "/r/untracked.txt"]])"));
    // With "/" as the root the joined path is "/a", not "//a".
    EXPECT_EQ(parseStatusOutput(ordinary + "a\0"s, false, "/")["changes"][0]["path"], "/a");
}

TEST(StatusParse, DetachedAndInitialBranches) {
    const auto detached = parseStatusOutput(
        "# branch.oid 0123456789abcdef\0# branch.head (detached)\0"s, false, "/r");
    // A detached head is labelled with the first seven digits of the commit id: 0123456789abcdef
    // gives 0123456.
    EXPECT_EQ(detached["branch"], "Detached HEAD \u00B7 0123456");
    const auto initial =
        parseStatusOutput("# branch.oid (initial)\0# branch.head main\0"s, false, "/r");
    // Without a first commit there is nothing to compare with, so the base is "empty"; output with
    // no header at all is treated alike.
    EXPECT_EQ(initial["base"], "empty");
    EXPECT_EQ(parseStatusOutput("", false, "/r")["base"], "empty");
}

TEST(StatusParse, ACutStatusEndsAtItsLastWholeRecordWithoutAHalfRename) {
    // Passing true says the output was cut short. The bytes after the last NUL, here a record
    // ending in "b.t", are dropped even though they look like a usable path.
    const auto cutInPath = parseStatusOutput(ordinary + "a.txt\0"s + ordinary + "b.t", true, "/r");
    EXPECT_EQ(rows(cutInPath), json::parse(R"([["modified", "/r/a.txt"]])"));
    EXPECT_EQ(cutInPath["truncated"], true);
    // The rename's old name was cut off: the rename is left out, not shown without it.
    const auto cutRename = parseStatusOutput(
        ordinary + "a.txt\0"s + "2 R. N... 100644 100644 100644 aaaa aaaa R100 new\0ol"s, true,
        "/r");
    EXPECT_EQ(rows(cutRename), json::parse(R"([["modified", "/r/a.txt"]])"));
    EXPECT_EQ(parseStatusOutput("no nul at all", true, "/r")["changes"].size(), 0u);

    // One record more than the row limit: 5001 go in, 5000 come out, and the result is marked
    // truncated although the input itself was passed as whole.
    std::string many;
    for (int i = 0; i < 5001; ++i)
        many += "? f" + std::to_string(i) + "\0"s;
    const auto limited = parseStatusOutput(many, false, "/r");
    EXPECT_EQ(limited["changes"].size(), 5000u);
    EXPECT_EQ(limited["truncated"], true);
}

// Real repositories, made with the system's git.
class RealRepository : public ::testing::Test {
protected:
    // Links in the temporary path are resolved first, because the tests compare root as text with
    // the paths in the replies. The tmp folder lies beside the repository, so nothing made in it
    // can show up there as an untracked file.
    void SetUp() override {
        base = std::filesystem::canonical(folder.path()).string();
        root = base + "/repo";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(base + "/tmp");
    }
    // Runs one git command through the shell, in root unless a folder is given. The arguments are
    // not quoted, so they can be several words; the folder stands in single quotes and must not
    // contain one. Identity and branch name are passed along, so commits do not depend on the
    // machine's settings.
    void git(const std::string& arguments, const std::string& in = "") {
        const std::string command =
            "cd '" + (in.empty() ? root : in) +
            "' && git -c user.name=t -c user.email=t@e -c init.defaultBranch=main " + arguments +
            " >/dev/null 2>&1";
        // A failed assertion leaves just this helper; the calling test goes on.
        ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
    }
    void write(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(
            std::filesystem::path(root + "/" + relative).parent_path());
        testing::writeBytes(root + "/" + relative, bytes);
    }
    // Turns a thrown failure into an object with an "error" key, so a test reads replies and
    // failures in the same way.
    json handle(const std::string& action, json request) {
        try {
            return bridge.handle(action, request, runner, base + "/tmp");
        } catch (const std::exception& error) {
            return {{"error", error.what()}};
        }
    }
    // Works only for files listed by the last gitStatus sent through the same bridge; for others
    // it returns the error object.
    json diff(const std::string& relative) {
        return handle("gitDiff", {{"root", root}, {"path", root + "/" + relative}});
    }
    void expectTempEmpty() {
        EXPECT_TRUE(std::filesystem::is_empty(base + "/tmp"))
            << "an isolated folder was left behind";
    }
    TempFolder folder;
    std::string base, root;
    // HOME names a folder that does not exist, so no personal git settings are found through it.
    Runner runner{RunnerSettings{}, {"HOME=/nonexistent"}};
    GitChanges::Bridge bridge;
};

TEST_F(RealRepository, StatusAndEveryDiffForm) {
    git("init -q");
    write("kept.txt", "one\ntwo\n");
    write("old.txt", "moved text\n");
    write("gone.txt", "bye\n");
    write("unstaged.txt", "index\n");
    write("sub/link-target.txt", "t\n");
    git("add -A");
    git("commit -q -m first");
    write("kept.txt", "one\n2\n");
    git("mv old.txt new.txt");
    std::filesystem::remove(root + "/gone.txt");
    write("fresh.txt", "new\n");
    // The file leaves the index but stays on disk, so git reports it as both deleted and
    // untracked; the single row expected below is modified.
    git("rm -q --cached unstaged.txt");
    std::filesystem::remove(root + "/sub/link-target.txt");
    // Replaces a committed regular file with a link out of the repository. The diff below has to
    // answer binary instead of showing text.
    std::filesystem::create_symlink("/etc/hostname", root + "/sub/link-target.txt");

    // The subfolder and the root lead to the same repository, and the third path does not exist,
    // so one entry is expected.
    const auto status = handle("gitStatus", {{"roots", {root + "/sub", root, "/nowhere/at/all"}}});
    ASSERT_EQ(status["repositories"].size(), 1u) << status.dump();
    const auto& repository = status["repositories"][0];
    EXPECT_EQ(repository["root"], root);
    EXPECT_EQ(repository["branch"], "main");
    EXPECT_EQ(repository["base"], "head");
    // Keyed by the path below root, so the check does not depend on the order of the rows.
    std::map<std::string, std::string> kinds;
    for (const auto& row : repository["changes"])
        kinds[row["path"].get<std::string>().substr(root.size() + 1)] = row["kind"];
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"fresh.txt", "untracked"},
                                                         {"gone.txt", "deleted"},
                                                         {"kept.txt", "modified"},
                                                         {"new.txt", "renamed"},
                                                         {"sub/link-target.txt", "modified"},
                                                         {"unstaged.txt", "modified"}}));

    EXPECT_EQ(diff("kept.txt"),
              json({{"before", "one\ntwo\n"}, {"after", "one\n2\n"}, {"base", "head"}}));
    // The old text comes from old.txt, whose name the bridge takes from the status row, not from
    // this request.
    EXPECT_EQ(diff("new.txt")["before"], "moved text\n");
    EXPECT_EQ(diff("gone.txt")["after"], "");
    EXPECT_EQ(diff("fresh.txt"), json({{"before", ""}, {"after", "new\n"}, {"base", "head"}}));
    EXPECT_EQ(diff("sub/link-target.txt")["binary"], true);
    EXPECT_EQ(diff("not-listed.txt")["error"], "Choose a file from Git Changes.");
    // The file is listed, but under the repository's root; the subfolder is not a key in the
    // stored rows, so the lookup fails.
    EXPECT_EQ(handle("gitDiff", {{"root", root + "/sub"}, {"path", root + "/kept.txt"}})["error"],
              "Choose a file from Git Changes.");
    expectTempEmpty();
    // The isolated folders were removed without entering the repository's own folders.
    EXPECT_TRUE(std::filesystem::exists(root + "/.git/objects"));
    EXPECT_TRUE(std::filesystem::exists(root + "/.git/refs/heads/main"));
    // Checks that the object store is still whole after all the diffs; git() fails the test on a
    // non-zero exit.
    git("fsck --no-progress");
}

TEST_F(RealRepository, EmptySha256RepositoryAndLimits) {
    git("init -q --object-format=sha256");
    write("a.txt", "first\n");
    auto status = handle("gitStatus", {{"roots", {root}}});
    EXPECT_EQ(status["repositories"][0]["base"], "empty") << status.dump();
    EXPECT_EQ(diff("a.txt"), json({{"before", ""}, {"after", "first\n"}, {"base", "empty"}}));

    // The two sizes sit on either side of the limit: exactly compare_limit bytes are accepted, one
    // more is refused.
    write("big.txt", std::string(compare_limit, 'a'));
    write("bigger.txt", std::string(compare_limit + 1, 'a'));
    // Three bytes, the middle one NUL, which is enough to make the file binary.
    write("nul.bin", "a\0b"s);
    git("add a.txt");
    git("commit -q -m first");
    // Refreshes the rows: the three new files were not in the earlier status, and their diffs
    // would be refused without this.
    handle("gitStatus", {{"roots", {root}}});
    EXPECT_EQ(diff("big.txt")["after"].get<std::string>().size(), compare_limit);
    EXPECT_EQ(diff("bigger.txt")["error"], "This file exceeds the 5 MiB limit for Git comparison.");
    EXPECT_EQ(diff("nul.bin")["binary"], true);
    expectTempEmpty();
}

TEST_F(RealRepository, ACommittedFileOverTheLimitFailsAndAFailedStatusForgetsItsRows) {
    git("init -q");
    write("big.txt", std::string(compare_limit + 1, 'b'));
    git("add -A");
    git("commit -q -m big");
    // The working copy is now small, so the committed side alone can exceed the limit.
    write("big.txt", "small\n");
    handle("gitStatus", {{"roots", {root}}});
    EXPECT_EQ(diff("big.txt")["error"],
              "The committed version exceeds the 5 MiB limit for Git comparison.");
    // A list of the wrong type gives an empty reply, not an error, yet the stored rows are gone,
    // as the refused diff below shows.
    EXPECT_EQ(handle("gitStatus", {{"roots", "not a list"}}),
              json({{"repositories", json::array()}}));
    EXPECT_EQ(diff("big.txt")["error"], "Choose a file from Git Changes.");
}

TEST_F(RealRepository, NineRepositoriesGiveEightAndABrokenOneIsSkipped) {
    json roots = json::array();
    for (int i = 0; i < 9; ++i) {
        const std::string repo = base + "/r" + std::to_string(i);
        std::filesystem::create_directories(repo);
        git("init -q", repo);
        roots.push_back(repo);
    }
    EXPECT_EQ(handle("gitStatus", {{"roots", roots}})["repositories"].size(), 8u);
    std::filesystem::create_directories(base + "/broken/.git");
    // A folder with an empty .git is an error when it is the only root; beside a working
    // repository it is left out and the other is still returned.
    EXPECT_EQ(handle("gitStatus", {{"roots", {base + "/broken"}}})["error"],
              "Git could not open this repository.");
    EXPECT_EQ(
        handle("gitStatus", {{"roots", {base + "/broken", base + "/r0"}}})["repositories"].size(),
        1u);
}

} // namespace
} // namespace gwpp::git
