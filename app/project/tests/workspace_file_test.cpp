/*
 * Drives the workspace file actions with scripted panels in place of real dialogs and checks the
 * answers, the panel options and the bytes on disk. Answers are queued in the panels before an
 * action runs, and the options the action asked with are read back from them afterwards.
 */
#include "platform/headless/scripted_panels.hpp"
#include "project/tests/project_fixture.hpp"
#include "project/workspace_file.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

using json = nlohmann::json;

class WorkspaceFileTest : public testing::ProjectFixture {
protected:
    json file(const std::string& action, json request = json::object()) {
        try {
            // Turns a thrown error into an "error" member, so that failures can be compared like
            // ordinary answers.
            return project::workspaceFile(action, request, panels, files);
        } catch (const std::exception& failure) {
            return {{"error", failure.what()}};
        }
    }
    headless::ScriptedPanels panels;
};

TEST_F(WorkspaceFileTest, SaveRefusesWhatIsNotAnObjectBeforeAnyPanel) {
    // The three cases fail at different steps: valid JSON that is an array, text that does not
    // parse, and a value that is not a string at all.
    for (const json& text : {json("[1,2]"), json("{not json"), json(7)})
        EXPECT_EQ(file("saveWorkspace", {{"workspace", text}})["error"], "Invalid workspace.");
    EXPECT_TRUE(panels.saved.empty());
}

TEST_F(WorkspaceFileTest, SavedFileHoldsTheSentBytesAndOpensAgain) {
    // The uneven spacing and the line break would be lost if the text were parsed and written out
    // again.
    const std::string text = "{ \"roots\" : [\"/p\"],\n  \"a\": 1 }";
    const std::string target = base + "/w.json";
    panels.saveAnswers.push_back(target);
    EXPECT_EQ(file("saveWorkspace", {{"workspace", text}}), target);
    EXPECT_EQ(panels.saved.at(0).suggestedName, "Glyphwick.glyphwick-workspace.json");
    EXPECT_EQ(panels.saved.at(0).title, "Save Workspace");
    EXPECT_EQ(testing::readBytes(target), text);

    panels.openAnswers.push_back({target});
    EXPECT_EQ(file("openWorkspace"), text);
    EXPECT_EQ(panels.opened.at(0).title, "Open Workspace");
    // The one queued answer has been used, so the panel counts as cancelled and the action answers
    // null.
    EXPECT_EQ(file("openWorkspace"), nullptr);
    EXPECT_EQ(file("saveWorkspace", {{"workspace", "{}"}, {"name", "x.json"}}), nullptr);
    EXPECT_EQ(panels.saved.at(1).suggestedName, "x.json");
}

TEST_F(WorkspaceFileTest, RevealNeedsSomethingOnDisk) {
    EXPECT_EQ(file("revealFile", {{"path", root + "/absent"}})["error"],
              "This file is missing from disk.");
    EXPECT_EQ(file("revealFile", {{"path", root}}), true);
    // The absent path above was refused before it reached the file manager, so only the root is
    // recorded.
    EXPECT_EQ(files.revealed, std::vector<std::string>{root});
    EXPECT_EQ(file("revealFiles")["error"], "Unknown workspace action");
}

} // namespace
} // namespace gwpp
