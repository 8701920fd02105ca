/*
 * Checks how project folders are listed: one level at a time through projectList, and recursively
 * through projectIndex and listProject. Each tree is built on disk first, then compared as a list
 * of names, so the order of rows is tested along with which rows appear.
 */
#include "project/project_listing.hpp"
#include "project/tests/project_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class ProjectListingTest : public testing::ProjectFixture {
protected:
    std::vector<std::string> names(const json& rows) {
        std::vector<std::string> list;
        for (const auto& row : rows)
            list.push_back(row["name"]);
        return list;
    }
};

TEST_F(ProjectListingTest, FoldersFirstThenFileBrowserOrder) {
    for (const char* name : {"file10.txt", "file2.txt", "Alpha.md", ".hidden", "b.txt"})
        write(name, "x");
    // Left-out folder names match by exact case here: node_modules is dropped while Node_Modules
    // stays.
    for (const char* name : {"B", "a", "node_modules", "Node_Modules", ".git", "__pycache__"})
        fs::create_directory(root + "/" + name);
    // Both links stay inside the project, and still neither gets a row.
    fs::create_directory_symlink(root + "/a", root + "/linkToA");
    fs::create_symlink(root + "/b.txt", root + "/linkToB.txt");
    openProject();
    const json rows = run("projectList");
    // Case is ignored, so a comes before B, and digits compare as numbers, so file2 comes before
    // file10.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"a", "B", "Node_Modules", "Alpha.md", "b.txt",
                                                     "file2.txt", "file10.txt"}));
    EXPECT_EQ(rows[0], json({{"name", "a"}, {"path", root + "/a"}, {"directory", true}}));
    EXPECT_EQ(rows[3]["directory"], false);
}

TEST_F(ProjectListingTest, ListingChecksThePath) {
    write("notes.txt", "x");
    fs::create_directories(base + "/outside");
    fs::create_directory_symlink(base + "/outside", root + "/out");
    openProject();
    // The link's own path is under the root, so only following it to base/outside can show that it
    // leaves the project.
    EXPECT_EQ(run("projectList", {{"path", root + "/out"}})["error"],
              "This path is outside the project folder.");
    EXPECT_TRUE(run("projectList", {{"path", root + "/notes.txt"}}).contains("error"));
    EXPECT_EQ(run("projectList", {{"path", "proj"}})["error"], "Invalid file path.");
}

TEST_F(ProjectListingTest, IndexWalksEveryRootOnceWithoutLinks) {
    write("top.txt", "x");
    write("sub/inner.txt", "x");
    write("Build/made.txt", "x");
    fs::create_directories(base + "/elsewhere");
    testing::writeBytes(base + "/elsewhere/far.txt", "x");
    fs::create_directory_symlink(base + "/elsewhere", root + "/linked");
    // sub is a root and also lies inside the first root, so inner.txt would appear twice if the
    // walk did not drop the overlap.
    run("projectSet", {{"paths", {root, root + "/sub"}}});
    const json rows = run("projectIndex");
    // The last root is walked first; the folder's own files before its subfolders.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"inner.txt", "top.txt", "made.txt"}));

    // With true as the second argument the walk gives two files, not three; Build is a folder name
    // that search leaves out.
    auto walk = project::listProject(project.roots, true);
    ASSERT_TRUE(walk.ok());
    EXPECT_EQ(walk->size(), 2u);
}

// Folders are read in parallel; the files still come in walk order, with sizes when asked.
TEST_F(ProjectListingTest, WalkOrderAndSizesHoldAcrossManyFolders) {
    for (const char* path :
         {"z.txt", "a/1.txt", "a/x/2.txt", "b/3.txt", "c/4.txt", "c/y/5.txt", "c/y/w/6.txt"})
        write(path, path);
    ::mkfifo((root + "/c/pipe").c_str(), 0600);
    const auto walk = project::listProject({root}, true, true);
    ASSERT_TRUE(walk.ok());
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& entry : *walk)
        seen.emplace_back(entry.name, entry.size);
    // Subfolders come last name first, c then b then a, and each is finished, nested folders
    // included, before the next. The FIFO keeps its place in the order but has -1 for its size.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{{"z.txt", 5},
                                                                       {"4.txt", 7},
                                                                       {"pipe", -1},
                                                                       {"5.txt", 9},
                                                                       {"6.txt", 11},
                                                                       {"3.txt", 7},
                                                                       {"1.txt", 7},
                                                                       {"2.txt", 9}}));
}

TEST_F(ProjectListingTest, IndexWithoutProject) {
    EXPECT_EQ(run("projectIndex")["error"], "Open a project folder first.");
}

} // namespace
} // namespace gwpp
