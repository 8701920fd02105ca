// The main menu and the status item's menu: Save's state, the edit commands, the window list,
// the commands sent to pages and the "Recent Files" rows.

#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "shell/menus/main_menu.hpp"

namespace gwpp::testing {
namespace {

using nlohmann::json;

class Menus : public AppFixture {
protected:
    // Launching builds the menus but leaves no editor window yet, as the first check of the Save
    // test confirms. Tests that need an editor call openShown() themselves.
    Menus() { app->finishLaunching(); }
    headless::RecordingMenus& menus() { return platform.recordingMenus; }
    // Because at() throws for an unknown key, this also demands that the action exists. An action
    // that is merely off gives false.
    bool enabled(const char* action) { return menus().actions.at(action).enabled; }
    // Flattens the groups into one list, so separators between groups are not visible here. The
    // test of the recent rows builds nested lists where the grouping matters.
    std::vector<std::string> labels(const char* section) {
        std::vector<std::string> rows;
        for (const auto& group : menus().sections.at(section))
            for (const auto& row : group)
                rows.push_back(row.label);
        return rows;
    }
};

TEST_F(Menus, SaveFollowsTheKeyEditorsPage) {
    EXPECT_FALSE(enabled("save")) << "no editor window";
    const auto first = openShown();
    EXPECT_FALSE(enabled("save")) << "the page has not said it can save";
    // The availability belongs to the editor whose page posted it. The second editor therefore
    // starts with Save off, and focusing the first turns it on again without a new message.
    webOf(*first).post({{"action", "saveAvailability"}, {"enabled", true}});
    EXPECT_TRUE(enabled("save"));
    const auto second = openShown();
    EXPECT_FALSE(enabled("save")) << "the new key window cannot save";
    app->focusEditor(*first);
    EXPECT_TRUE(enabled("save"));
    EXPECT_TRUE(enabled("saveAs")) << "only Save has a state of its own";
}

TEST_F(Menus, EditCommandsNeedAnActiveEditorAndGoToItsPage) {
    const auto editor = openShown();
    EXPECT_TRUE(enabled("copy"));
    EXPECT_TRUE(menus().choose("copy"));
    EXPECT_TRUE(menus().choose("paste"));
    // Two routes lead to the page: copy and paste arrive as native editing commands, while
    // selectAll and saveAs arrive as calls to window.editorCommand.
    EXPECT_EQ(webOf(*editor).editingCommands,
              (std::vector{platform::EditingCommand::copy, platform::EditingCommand::paste}));
    // Drops the scripts run so far, so that the comparison below sees just the two choices that
    // follow.
    webOf(*editor).scripts.clear();
    menus().choose("selectAll");
    menus().choose("saveAs");
    EXPECT_EQ(webOf(*editor).scripts,
              (std::vector<std::string>{"window.editorCommand?.('selectAll')",
                                        "window.editorCommand?.('saveAs')"}));
    // A dialog or another program has the focus: its own Ctrl+C stays its own.
    windowOf(*editor).resignKey();
    EXPECT_FALSE(enabled("copy"));
    EXPECT_FALSE(enabled("selectAll"));
    // choose() reports false for an action that is off, so nothing is sent to the page.
    EXPECT_FALSE(menus().choose("cut"));
}

TEST_F(Menus, WindowMenuListsVisibleAndMinimisedEditors) {
    const auto shown = openShown();
    const auto minimised = openShown();
    const auto hidden = openShown();
    // Each editor is put into a different state before the menu is opened. Closing only hides a
    // window, so the third editor still exists and must be left out because it is not visible,
    // whereas the minimised one stays listed.
    windowOf(*minimised).miniaturize();
    windowOf(*minimised).setTitle("notes_2024.md");
    windowOf(*hidden).userCloses();
    menus().open();
    const auto& rows = menus().sections.at(windows_section).at(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].target, shown->id);
    // GTK reads a single underscore in such a label as the mark of a shortcut letter, and a
    // doubled one as a plain underscore.
    EXPECT_EQ(rows[1].label, "notes__2024.md") << "an underscore is no mnemonic";
    // The action is shared by the window rows; the editor's id, passed as the target, says which
    // one is meant. Choosing it must both restore the window and make it key.
    EXPECT_TRUE(menus().choose("focusWindow", minimised->id));
    EXPECT_FALSE(windowOf(*minimised).isMiniaturized());
    EXPECT_TRUE(windowOf(*minimised).isKey());
}

TEST_F(Menus, StatusItemShowsTheNotebookAndTheSameRecentFiles) {
    const auto& item = menus().statusItem;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Glyphwick++");
    EXPECT_EQ(item->fallbackLabel, "GW");
    EXPECT_EQ(item->iconPath, "/bundle/Resources/dock-notebook.png");
    std::vector<std::string> actions;
    // The "Recent Files" row opens a submenu and has no action of its own, so its label stands in
    // for it in the list.
    for (const auto& group : item->menu)
        for (const auto& row : group)
            actions.push_back(row.action.empty() ? row.label : row.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"showEditor", "showAllEditors", "quickCapture",
                                                 "Recent Files", "quit"}));
    // Its "Recent Files" is the one section the File menu shows too.
    EXPECT_EQ(item->menu[0][3].sections.at(0).at(0).sectionId, recent_section);
    // The indexes follow the menu's layout: second menu, second group, second row. Moving a row in
    // that menu means changing them here.
    EXPECT_EQ(menus().mainMenu.at(1).sections.at(1).at(1).sections.at(0).at(0).sectionId,
              recent_section);
}

TEST_F(Menus, QuitAndExitEndTheApplication) {
    EXPECT_TRUE(menus().choose("exit"));
    EXPECT_EQ(platform.terminations, 1);
}

// Stored lists of 0, 1 and 11 files: the rows, the separators and which of them can be chosen.
TEST_F(Menus, RecentFilesRowsAtZeroOneAndElevenEntries) {
    // The paths must name real files, since a row whose file is missing is marked and switched
    // off.
    TempFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) {
        paths.push_back(folder.file("file" + std::to_string(i) + ".txt"));
        writeBytes(paths.back(), "x");
    }
    // Writes the stored list directly and then opens the menu, which makes the rows follow the new
    // value. Each inner list is one group between separators, with the label used where a row has
    // no action.
    const auto groupsOf = [&](std::size_t count) {
        defaults.values["recentFiles"] =
            json(std::vector<std::string>(paths.begin(), paths.begin() + long(count)));
        menus().open();
        std::vector<std::vector<std::string>> groups;
        for (const auto& group : menus().sections.at(recent_section)) {
            groups.emplace_back();
            for (const auto& row : group)
                groups.back().push_back(row.action.empty() ? row.label : row.action);
        }
        return groups;
    };
    EXPECT_EQ(groupsOf(0), (std::vector<std::vector<std::string>>{{"No Recent Files"}}));
    EXPECT_EQ(groupsOf(1),
              (std::vector<std::vector<std::string>>{{"recent-0"}, {"clearRecentFiles"}}));
    EXPECT_TRUE(enabled("recent-0"));
    // The action exists although only one file is stored; enabled() would throw otherwise. Unused
    // recent actions are off, not absent.
    EXPECT_FALSE(enabled("recent-1"));
    const auto eleven = groupsOf(11);
    // With 11 stored files the menu shows 10 rows, then "moreRecentFiles" and "clearRecentFiles"
    // in groups of their own. The eleventh file is reached through the full list in an editor.
    ASSERT_EQ(eleven.size(), 3u);
    EXPECT_EQ(eleven[0].size(), 10u);
    EXPECT_EQ(eleven[1], std::vector<std::string>{"moreRecentFiles"});
    EXPECT_EQ(eleven[2], std::vector<std::string>{"clearRecentFiles"});
    EXPECT_FALSE(enabled("moreRecentFiles")) << "no editor to show the full list";
    const auto editor = openShown();
    menus().open();
    EXPECT_TRUE(enabled("moreRecentFiles"));
    webOf(*editor).scripts.clear();
    menus().choose("moreRecentFiles");
    EXPECT_EQ(webOf(*editor).scripts, std::vector<std::string>{"window.editorCommand?.('recent')"});

    // A file deleted since: still listed, marked and off.
    std::filesystem::remove(paths[0]);
    // Opening the menu again is what makes the deleted file show as unavailable.
    menus().open();
    EXPECT_EQ(labels(recent_section).front(), "file0.txt \u2014 Unavailable");
    EXPECT_FALSE(enabled("recent-0"));

    // There is no open() after this choice: clearing must refresh the rows by itself. The stored
    // value becomes an empty array and the key is kept.
    menus().choose("clearRecentFiles");
    EXPECT_EQ(defaults.values["recentFiles"], json::array());
    EXPECT_EQ(labels(recent_section), std::vector<std::string>{"No Recent Files"});
}

TEST_F(Menus, ChoosingARecentFileOpensItOrSaysItIsGone) {
    TempFolder folder;
    const auto path = folder.file("kept.txt");
    writeBytes(path, "x");
    defaults.values["recentFiles"] = json::array({path});
    menus().open();
    menus().choose("recent-0");
    EXPECT_EQ(app->pendingFiles, std::vector<std::string>{path}) << "no window yet: it waits";
    std::filesystem::remove(path);
    // The row was shown enabled; the file went before it was chosen.
    menus().actions.at("recent-0").run(std::nullopt);
    ASSERT_EQ(platform.scriptedAlerts.shown.size(), 1u);
    EXPECT_EQ(platform.scriptedAlerts.shown[0].message, "This recent file is unavailable");
    EXPECT_EQ(platform.scriptedAlerts.shown[0].information,
              path + "\n\nIt may have moved, been removed, or become unreadable.");
    EXPECT_EQ(defaults.values["recentFiles"], json::array({path})) << "the entry stays";
}

} // namespace
} // namespace gwpp::testing
