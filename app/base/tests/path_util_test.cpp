/*
 * Tests path handling in two layers: pure text rules for standardizing and comparing paths, and
 * resolution against a real folder tree with links. The fixture builds a project next to an
 * outside folder, and its tests check that no route through links or ".." leads from one to the
 * other. Refusals are compared by their message, so each must fail for the expected reason.
 */
#include "base/path_util.hpp"
#include "base/tests/temp_folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace gwpp::base {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(PathUtil, StandardizesLexically) {
    struct Row {
        const char* input;
        const char* expected;
    } rows[] = {
        {"/", "/"},         {"/..", "/"},          {"//a//b/", "/a/b"},
        {"/a/./b", "/a/b"}, {"/a/b/../c", "/a/c"}, {"/a/../../b", "/b"},
        {"/a/b/..", "/a"},  {"/a/...", "/a/..."},  {"/a/b/./../../..", "/"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(standardizePath(row.input), row.expected) << row.input;
}

TEST(PathUtil, InsideRootComparesWholeComponents) {
    // "/u/project2" begins with the text "/u/proj" but is another folder, so a bare prefix test
    // would wrongly accept it. Letter case counts as well.
    struct Row {
        const char* path;
        const char* root;
        bool inside;
    } rows[] = {
        {"/u/proj", "/u/proj", true},
        {"/u/proj/a.txt", "/u/proj", true},
        {"/u/project2/a", "/u/proj", false},
        {"/u/pro", "/u/proj", false},
        {"/anything", "/", true},
        {"/U/proj/a", "/u/proj", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(isInsideRoot(row.path, row.root), row.inside) << row.path << " in " << row.root;
}

TEST(PathUtil, RuleAKeepsLinksAndRefusesRelativeOrNul) {
    // The explicit length 4 keeps the NUL inside the string; without it the text would end at
    // "/a".
    const std::string relative = "b.txt", nul = std::string("/a\0b", 4), dots = "/a/b/../c";
    EXPECT_EQ(validatePath(nullptr).error(), invalid_path_message);
    EXPECT_EQ(validatePath(&relative).error(), invalid_path_message);
    EXPECT_EQ(validatePath(&nul).error(), invalid_path_message);
    EXPECT_EQ(validatePath(&dots).value(), "/a/c");
}

// A project with links at every depth and a folder outside it.
class PathEscape : public ::testing::Test {
protected:
    void SetUp() override {
        // The temp folder may itself be reached through a link. Expected paths are compared with
        // resolved ones, so the base has to be resolved first.
        base = fs::canonical(folder.path()).string();
        root = base + "/proj";
        fs::create_directories(root + "/sub/deep");
        fs::create_directories(base + "/outside");
        // Shares its first letters with the project, to catch comparison by prefix.
        fs::create_directories(base + "/proj2");
        testing::writeBytes(base + "/outside/secret.txt", "secret");
        testing::writeBytes(root + "/sub/deep/a.txt", "a");
        fs::create_directory_symlink(base + "/outside", root + "/linkOut");
        // Counts from the folder the link lies in, so from proj/sub it climbs two levels to the
        // base and enters "outside".
        fs::create_directory_symlink("../../outside", root + "/sub/relOut");
        fs::create_directory_symlink("sub/deep", root + "/linkIn");
        // The target does not exist, so a check that looks only at existing files would take this
        // for a new file in the project, while creating it would land outside.
        fs::create_symlink(base + "/outside/missing.txt", root + "/sub/dangling.txt");
        // A link to itself has no end to resolve to; the table expects its path back as it stands.
        fs::create_symlink("loop", root + "/loop");
    }
    Result<std::string> resolve(const std::string& path) {
        return resolveInsideRoots(&path, {root});
    }

    // The test framework builds a new fixture for each test, so a test may move or replace the
    // tree without touching the next one.
    TempFolder folder;
    std::string base, root;
};

TEST_F(PathEscape, RuleBTable) {
    struct Row {
        std::string path;
        std::string expected; // empty: refused as outside
    } rows[] = {
        {root, root},
        {root + "/sub/deep/a.txt", root + "/sub/deep/a.txt"},
        {root + "/sub/../sub/deep/a.txt", root + "/sub/deep/a.txt"},
        {root + "/linkIn/a.txt", root + "/sub/deep/a.txt"},
        {root + "/new/tail/file.txt", root + "/new/tail/file.txt"},
        {root + "/linkOut/secret.txt", ""},
        {root + "/linkOut/missing/tail.txt", ""},
        {root + "/sub/relOut/secret.txt", ""},
        {root + "/sub/dangling.txt", ""},
        {root + "/../outside/secret.txt", ""},
        {root + "/../proj2/x", ""},
        {base + "/proj2", ""},
        {root + "/loop", root + "/loop"},
    };
    for (const auto& row : rows) {
        auto resolved = resolve(row.path);
        // Value or error is folded into one string, so a failing row prints what came back instead
        // of stopping on a missing value.
        if (row.expected.empty())
            EXPECT_EQ(resolved.ok() ? resolved.value() : resolved.error(), outside_project_message)
                << row.path;
        else
            EXPECT_EQ(resolved.ok() ? resolved.value() : resolved.error(), row.expected)
                << row.path;
    }
}

TEST_F(PathEscape, RuleBChecksRootsBeforeThePath) {
    const std::string relative = "a.txt";
    // Path and root list are both wrong here, and the answer about the missing project shows which
    // check comes first. Once a root is given, the same path is refused for being relative.
    EXPECT_EQ(resolveInsideRoots(&relative, {}).error(), no_project_message);
    EXPECT_EQ(resolveInsideRoots(nullptr, {}).error(), no_project_message);
    EXPECT_EQ(resolveInsideRoots(&relative, {root}).error(), invalid_path_message);
}

TEST_F(PathEscape, RootReplacedByALinkAfterOpening) {
    // The project folder is moved away and a link to the outside folder takes its name. If the
    // root were resolved anew along with the path, both would end in "outside" and the secret
    // would count as inside.
    fs::rename(root, base + "/moved");
    fs::create_directory_symlink(base + "/outside", root);
    EXPECT_EQ(resolve(root + "/secret.txt").error(), outside_project_message);
    EXPECT_LT(openFolderNoFollow(root), 0);
}

TEST_F(PathEscape, OpenFolderNoFollowRefusesLinksAndFiles) {
    const int fd = openFolderNoFollow(root + "/sub/deep");
    EXPECT_GE(fd, 0);
    // EXPECT does not end the test, so a failed open can reach this line with a negative
    // descriptor.
    if (fd >= 0) ::close(fd);
    EXPECT_LT(openFolderNoFollow(root + "/linkIn"), 0);
    EXPECT_LT(openFolderNoFollow(root + "/sub/deep/a.txt"), 0);
    EXPECT_LT(openFolderNoFollow(root + "/absent"), 0);
}

} // namespace
} // namespace gwpp::base
