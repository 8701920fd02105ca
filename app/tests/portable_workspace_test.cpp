/*
 * Checks how saved pairs of root index and relative path become file paths again, and that the
 * exit action answers before the quit begins. The workspace tests share a folder with one real
 * file, one subfolder and one link leading outside the root; they try resolvePortableEntries on
 * single entries, then resolvePortableWorkspace on a whole request. The exit test uses the
 * application fixture instead, since it watches the queue between reply and quit.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/portable_workspace_action.hpp"
#include "project/portable_entries.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace gwpp {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class PortableWorkspace : public ::testing::Test {
protected:
    PortableWorkspace() {
        fs::create_directories(temp.path() / "root/docs/sub");
        testing::writeBytes(temp.file("root/docs/a.md"), "alpha");
        testing::writeBytes(temp.file("outside.md"), "out");
        fs::create_symlink(temp.file("outside.md"), temp.path() / "root/docs/link.md");
        // Made canonical so that the expected paths, built by appending to root, still match when
        // the temporary folder is itself reached through a link.
        root = fs::canonical(temp.path() / "root").string();
    }
    testing::TempFolder temp;
    std::string root;
};

TEST_F(PortableWorkspace, EntriesResolveOnlyToRegularFilesBelowTheirRoot) {
    // Slot 0 is a root that was not found and slot 1 the real one, so index 2 is the first past
    // the end.
    const std::vector<std::optional<std::string>> roots = {std::nullopt, root};
    struct Case {
        const char* name;
        json entry;
        bool found;
    };
    // Spellings such as docs//a.md or docs/../docs/a.md would reach the existing a.md if handed to
    // the file system. They are refused for their form, not because a file is missing.
    const Case cases[] = {
        {"index as a whole double", {{"root", 1.0}, {"relativePath", "docs/a.md"}}, true},
        {"index as an integer", {{"root", 1}, {"relativePath", "docs/a.md"}}, true},
        {"fractional index", {{"root", 1.5}, {"relativePath", "docs/a.md"}}, false},
        {"negative index", {{"root", -1}, {"relativePath", "docs/a.md"}}, false},
        {"boolean index", {{"root", true}, {"relativePath", "docs/a.md"}}, false},
        {"index past the end", {{"root", 2}, {"relativePath", "docs/a.md"}}, false},
        {"absent root", {{"root", 0}, {"relativePath", "docs/a.md"}}, false},
        {"dot piece", {{"root", 1}, {"relativePath", "./docs/a.md"}}, false},
        {"dot-dot piece", {{"root", 1}, {"relativePath", "docs/../docs/a.md"}}, false},
        {"doubled slash", {{"root", 1}, {"relativePath", "docs//a.md"}}, false},
        {"leading slash", {{"root", 1}, {"relativePath", "/docs/a.md"}}, false},
        {"empty path", {{"root", 1}, {"relativePath", ""}}, false},
        {"backslash", {{"root", 1}, {"relativePath", "docs\\a.md"}}, false},
        {"link to a file outside", {{"root", 1}, {"relativePath", "docs/link.md"}}, false},
        {"a folder", {{"root", 1}, {"relativePath", "docs/sub"}}, false},
        {"missing file", {{"root", 1}, {"relativePath", "docs/b.md"}}, false},
        {"not an object", json::array({1, "docs/a.md"}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(project::resolvePortableEntries(c.entry, roots).has_value(), c.found) << c.name;
    EXPECT_EQ(project::resolvePortableEntries({{"root", 1}, {"relativePath", "docs/a.md"}}, roots),
              root + "/docs/a.md");
}

TEST_F(PortableWorkspace, AMissingRootOrAChangedDocumentIsANullSlot) {
    // The documents are, in turn, unchanged, different from their original text, under a missing
    // root, without an original, and not an object. Only the first gets a path; the others leave
    // null at their own index, so the results still line up with the request.
    const json request = {
        {"roots", {root, temp.file("gone"), "relative/path"}},
        {"documents",
         {{{"root", 0}, {"relativePath", "docs/a.md"}, {"original", "alpha"}},
          {{"root", 0}, {"relativePath", "docs/a.md"}, {"original", "changed"}},
          {{"root", 1}, {"relativePath", "docs/a.md"}, {"original", "alpha"}},
          {{"root", 0}, {"relativePath", "docs/a.md"}},
          "docs/a.md"}},
        {"breakpointFiles", {{{"root", 0}, {"relativePath", "docs/a.md"}}, 7}},
    };
    const std::string a = root + "/docs/a.md";
    EXPECT_EQ(resolvePortableWorkspace(request),
              json({{"roots", {root, nullptr, nullptr}},
                    {"paths", {a, nullptr, nullptr, nullptr, nullptr}},
                    {"breakpointPaths", {a, nullptr}}}));
    for (const char* missing : {"roots", "documents", "breakpointFiles"}) {
        json broken = request;
        // A list of the wrong type refuses the whole request, while a bad element only empties its
        // own slot.
        broken[missing] = json::object();
        EXPECT_THROW(
            {
                try {
                    resolvePortableWorkspace(broken);
                } catch (const AppError& error) {
                    EXPECT_STREQ(error.what(), invalid_portable_workspace_message);
                    // Thrown again so that EXPECT_THROW still sees the exception after its text
                    // has been checked.
                    throw;
                }
            },
            AppError)
            << missing;
    }
}

class ExitAction : public testing::AppFixture {};

TEST_F(ExitAction, RepliesBeforeTheQuitStarts) {
    const auto editor = openShown();
    const auto answer = webOf(*editor).post({{"action", "exit"}});
    EXPECT_EQ(answer->value, json(true));
    // The reply is already there, yet the quit has not begun: it waits in the platform queue until
    // runPending.
    EXPECT_EQ(platform.terminations, 0);
    EXPECT_FALSE(app->quitting);
    platform.queue.runPending();
    // The quit went the way of every quit: straight to the end, or into the quit flow.
    EXPECT_TRUE(platform.terminations == 1 || app->quitting);
}

} // namespace
} // namespace gwpp
