/*
 * Checks how projectSet fills the list of open roots, when a refused request leaves that list
 * alone, and how action names are matched. Tests look at project.roots as well as the reply,
 * because later actions work from the stored list.
 */
#include "project/tests/project_fixture.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class ProjectRootsTest : public testing::ProjectFixture {};

TEST_F(ProjectRootsTest, PathComesFirstAndDuplicatesAreDropped) {
    fs::create_directories(base + "/b");
    // Three folders are given but root/. resolves to the same folder as path, so two remain, with
    // path in front.
    const json reply = run("projectSet", {{"path", root}, {"paths", {base + "/b", root + "/."}}});
    EXPECT_EQ(reply["path"], root);
    EXPECT_EQ(reply["name"], "proj");
    ASSERT_EQ(reply["roots"].size(), 2u);
    EXPECT_EQ(reply["roots"][1], json({{"name", "b"}, {"path", base + "/b"}}));
    EXPECT_EQ(project.roots, (std::vector<std::string>{root, base + "/b"}));
}

TEST_F(ProjectRootsTest, RefusedCandidateKeepsThePreviousRoots) {
    openProject();
    testing::writeBytes(base + "/notes.txt", "x");
    EXPECT_EQ(run("projectSet", {{"paths", {base + "/notes.txt"}}})["error"],
              "Project folder unavailable: notes.txt");
    // One absent folder refuses the whole list, even after a good one.
    EXPECT_TRUE(run("projectSet", {{"paths", {root, base + "/absent"}}}).contains("error"));
    EXPECT_EQ(run("projectSet", {{"paths", {"relative"}}})["error"], "Invalid file path.");
    EXPECT_EQ(run("projectSet")["error"], "Open a project folder first.");
    EXPECT_EQ(project.roots, std::vector<std::string>{root});
}

TEST_F(ProjectRootsTest, FirstRootCheckAndClearing) {
    openProject();
    EXPECT_EQ(project::firstOpenRoot(project), root);
    fs::rename(root, base + "/moved");
    fs::create_directory_symlink(base + "/moved", root);
    // The path still leads to the same folder, but a root that has become a link no longer counts
    // as open.
    EXPECT_EQ(project::firstOpenRoot(project), std::nullopt);
    EXPECT_EQ(run("clearProject"), true);
    EXPECT_TRUE(project.roots.empty());
    EXPECT_EQ(run("projectList")["error"], "Open a project folder first.");
    // No path is sent, so the check for an open project must come before the request's own fields
    // are read.
    EXPECT_EQ(run("projectRead")["error"], "Open a project folder first.");
}

TEST_F(ProjectRootsTest, ActionNamesCompareWhole) {
    EXPECT_TRUE(WorkspaceServices::isQueuedAction("projectList"));
    // One name is longer than a real action and the next is shorter, so neither kind of prefix
    // match would pass.
    EXPECT_FALSE(WorkspaceServices::isQueuedAction("projectListing"));
    EXPECT_FALSE(WorkspaceServices::isQueuedAction("projectLis"));
    EXPECT_EQ(run("projectListing")["error"], "Unknown workspace action");
}

} // namespace
} // namespace gwpp
