/*
 * Builds the menus from constant tables and connects each row to the App through named actions.
 * Rows hold only an action name; build registers what the names do, and later calls change enabled
 * states, accelerators and the two dynamic sections without rebuilding the menus. Recent files go
 * through numbered slots: refreshRecentFiles stores the paths in recentPaths_, and a click looks
 * its path up there by index.
 */
#include "shell/menus/main_menu.hpp"

#include "base/file_reading.hpp"
#include "shell/app.hpp"
#include "shell/menus/resource_icon.hpp"
#include "shell/menus/shortcuts.hpp"
#include "shell/recent_files/recent_lists.hpp"

namespace gwpp {

namespace {

using platform::MenuItem;

// The commands the File menu hands to the key editor's page.
constexpr std::string_view page_words[] = {"new", "open", "save", "saveAs", "close", "find"};

struct EditRow {
    std::string_view action;
    platform::EditingCommand command;
};
// Select All is not in this table because build sends it to the page as a script rather than as a
// native editing command.
constexpr EditRow edit_rows[] = {
    {"cut", platform::EditingCommand::cut},
    {"copy", platform::EditingCommand::copy},
    {"paste", platform::EditingCommand::paste},
};

struct Row {
    std::string_view title;
    std::string_view action;
    std::string_view icon = {};
};
constexpr Row app_rows[] = {
    {"Install Command-Line Launcher\u2026", "installCommandLineLauncher", "terminal-3d"}};
constexpr Row file_rows[] = {
    {"New File", "new"},         {"Open Files\u2026", "open"}, {"Save", "save"},
    {"Save As\u2026", "saveAs"}, {"Close Tab", "close"},       {"Find", "find"},
};
constexpr Row edit_menu_rows[] = {
    {"Cut", "cut"}, {"Copy", "copy"}, {"Paste", "paste"}, {"Select All", "selectAll"}};
constexpr Row status_rows[] = {
    {"Open Glyphwick++", "showEditor", "notebook"},
    {"Show All Editor Windows", "showAllEditors", "split-view"},
    {"Quick Capture\u2026", "quickCapture", "file-plus"},
};
constexpr Row quit_row = {"Quit Glyphwick++", "quit"};
constexpr Row quit_status_row = {"Quit Glyphwick++", "quit", "x"};

MenuItem plain(std::string label, std::string action = {}) {
    MenuItem made;
    made.label = std::move(label);
    made.action = std::move(action);
    return made;
}

MenuItem item(const Row& row, const std::string& resources) {
    MenuItem made;
    made.label = std::string(row.title);
    made.action = std::string(row.action);
    made.iconPath = resourceIcon(resources, row.icon);
    return made;
}

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// update.
template <std::size_t N>
std::vector<MenuItem> items(const Row (&rows)[N], const std::string& resources) {
    std::vector<MenuItem> made;
    for (const auto& row : rows)
        made.push_back(item(row, resources));
    return made;
}

MenuItem submenu(std::string title, std::vector<std::vector<MenuItem>> sections) {
    MenuItem made;
    made.label = std::move(title);
    made.sections = std::move(sections);
    return made;
}

// An empty placeholder that setSection fills later, so its id must be the one refresh or
// refreshRecentFiles passes.
MenuItem section(const char* id) {
    MenuItem made;
    made.sectionId = id;
    return made;
}

MenuItem recentFilesItem(const std::string& resources) {
    MenuItem made = submenu("Recent Files", {{section(recent_section)}});
    made.iconPath = resourceIcon(resources, "history");
    return made;
}

} // namespace

std::string menuLabel(std::string_view text) {
    std::string label;
    // Doubling shows the character itself: my_file.txt becomes my__file.txt.
    for (const char c : text)
        label += c == '_' ? std::string("__") : std::string(1, c);
    return label;
}

std::vector<MenuItem> mainMenuModel(const std::string& resources) {
    MenuItem quick = item({"Quick Capture\u2026", "quickCapture", "file-plus"}, resources);
    return {
        submenu("Glyphwick++", {items(app_rows, resources), {item(quit_row, resources)}}),
        submenu("File", {items(file_rows, resources),
                         {quick, recentFilesItem(resources)},
                         {item({"Exit", "exit"}, resources)}}),
        submenu("Edit", {items(edit_menu_rows, resources)}),
        submenu("Window", {{item({"Show All Editor Windows", "showAllEditors"}, resources)},
                           {section(windows_section)}}),
    };
}

platform::MenuModel statusMenuModel(const std::string& resources) {
    auto first = items(status_rows, resources);
    // This section has the same id as the one in the File menu, and refreshRecentFiles sets that
    // id once for both.
    first.push_back(recentFilesItem(resources));
    return {first, {item(quit_status_row, resources)}};
}

platform::MenuModel recentSectionModel(const std::vector<RecentFileMenuEntry>& entries) {
    // The row has a label but no action, so there is nothing to run, and no Clear row follows it.
    if (entries.empty()) return {{plain(no_recent_files_title)}};
    platform::MenuModel model(1);
    // The number in the action is the row's index. refreshRecentFiles fills recentPaths_ in the
    // same order, so recent-2 opens the third entry.
    for (std::size_t i = 0; i < entries.size() && i < recent_menu_rows; ++i) {
        model[0].push_back(plain(menuLabel(entries[i].title), "recent-" + std::to_string(i)));
    }
    if (entries.size() > recent_menu_rows)
        model.push_back({plain(more_recent_files_title, "moreRecentFiles")});
    model.push_back({plain(clear_recent_files_title, "clearRecentFiles")});
    return model;
}

// The actions are registered before the menus that name them, and the first refreshes come last
// because they set the state of what was just built. The callbacks hold the App by reference and
// this object by pointer, so both must outlive them.
void MainMenu::build() {
    auto& menus = app_.application.menus();
    App& app = app_;
    for (const auto word : page_words)
        menus.addAction(std::string(word), false,
                        [&app, word](const auto&) { app.sendEditorCommand(word); });
    // These act on the key window's editor alone, while the page words above go to keyEditor; with
    // no editor window key, they do nothing.
    for (const auto& row : edit_rows)
        menus.addAction(std::string(row.action), false, [&app, command = row.command](const auto&) {
            if (EditorContext* editor = app.activeEditor()) editor->web->runEditingCommand(command);
        });
    menus.addAction("selectAll", false, [&app](const auto&) {
        if (EditorContext* editor = app.activeEditor())
            editor->web->evaluateScript("window.editorCommand?.('selectAll')");
    });
    // The File menu's Exit and the Quit rows use different action names but end in the same call.
    for (const char* quit : {"quit", "exit"})
        menus.addAction(quit, false, [&app](const auto&) { app.quit(); });
    menus.addAction("quickCapture", false, [&app](const auto&) { app.presentQuickCapture(); });
    menus.addAction("installCommandLineLauncher", false,
                    [&app](const auto&) { app.installCommandLineLauncher(); });
    menus.addAction("showAllEditors", false, [&app](const auto&) { app.showAllEditors(); });
    menus.addAction("showEditor", false, [&app](const auto&) { app.showEditor(); });
    // One action serves all the window rows, each carrying its editor's id as the target. An id
    // whose editor is gone matches nothing.
    menus.addAction("focusWindow", true, [&app](const std::optional<std::string>& id) {
        for (const auto& editor : app.editors)
            if (id && editor->id == *id) app.focusEditor(*editor);
    });
    // The slots are registered once. Each holds only its index and finds the path at the click, so
    // a changed list needs no new actions.
    for (std::size_t i = 0; i < recent_menu_rows; ++i)
        menus.addAction("recent-" + std::to_string(i), false,
                        [this, i](const auto&) { openRecentFile(i); });
    menus.addAction("moreRecentFiles", false, [&app](const auto&) { app.showMoreRecentFiles(); });
    menus.addAction("clearRecentFiles", false, [&app](const auto&) { app.clearRecentFiles(); });
    menus.setMainMenu(mainMenuModel(app_.application.resourcesFolder()));
    // Window titles and the availability of files can change without a call to this class, so both
    // parts are brought up to date on opening.
    menus.setWillOpen([this] {
        refresh();
        refreshRecentFiles();
    });
    refresh();
    refreshRecentFiles();
}

void MainMenu::installStatusItem() {
    const std::string resources = app_.application.resourcesFolder();
    app_.application.menus().installStatusItem({status_item_title,
                                                resources + "/" + notebook_image_name,
                                                status_item_fallback, statusMenuModel(resources)});
}

void MainMenu::applyKeyboardShortcuts() {
    bool capturing = false;
    if (platform::Window* key = app_.application.keyWindow())
        if (EditorContext* editor = app_.editorForWindow(*key))
            capturing = app_.shortcutCaptureWindows.contains(editor->id);
    // With nothing stored this becomes JSON null, which parses to no overrides and leaves the
    // built-in keys.
    const auto stored = app_.defaults.get(native_shortcuts_key);
    // An empty accelerator becomes an empty list, which is still handed over so that an earlier
    // key does not stay bound.
    const auto keys = [](const std::string& accelerator) {
        return accelerator.empty() ? std::vector<std::string>{} : std::vector{accelerator};
    };
    for (const auto& [action, accelerator] :
         shortcutAccelerators(stored.value_or(nlohmann::json()), capturing))
        app_.application.menus().setAccelerators(std::string(action), keys(accelerator));
    // Quick capture's key works from other programs too, as far as the desktop allows, and
    // whatever window of ours has the focus.
    for (const auto& [action, accelerator] :
         shortcutAccelerators(stored.value_or(nlohmann::json()), false))
        if (action == "quickCapture") app_.bindQuickCaptureKeys(keys(accelerator));
}

void MainMenu::setEnabled(const std::string& action, bool enabled) {
    app_.application.menus().setEnabled(action, enabled);
}

void MainMenu::refresh() {
    EditorContext* key = app_.keyEditor();
    setEnabled("save", key && key->canSave);
    const bool editing = app_.activeEditor() != nullptr;
    for (const auto action : {"cut", "copy", "paste", "selectAll"})
        setEnabled(action, editing);
    std::vector<MenuItem> windows;
    // A closed window is only hidden and its editor stays in the list, so visibility decides; a
    // miniaturized window still gets its row.
    for (const auto& editor : app_.editors)
        if (editor->window->isVisible() || editor->window->isMiniaturized()) {
            MenuItem row = plain(menuLabel(editor->window->title()), "focusWindow");
            row.target = editor->id;
            windows.push_back(std::move(row));
        }
    app_.application.menus().setSection(windows_section, {windows});
}

void MainMenu::refreshRecentFiles() {
    const auto entries = recentFileMenuEntries(recentList(app_.defaults, recent_files_key));
    recentPaths_.clear();
    // Runs over all slots, not just the entries, to turn off those left from a longer list. With
    // three entries, recent-0 to recent-2 follow their file's availability and the rest are
    // disabled.
    for (std::size_t i = 0; i < recent_menu_rows; ++i) {
        const bool shown = i < entries.size();
        if (shown) recentPaths_.push_back(entries[i].path);
        setEnabled("recent-" + std::to_string(i), shown && entries[i].available);
    }
    setEnabled("moreRecentFiles", app_.keyEditor() != nullptr);
    app_.application.menus().setSection(recent_section, recentSectionModel(entries));
}

void MainMenu::openRecentFile(std::size_t index) {
    // The list may have become shorter since the row was shown.
    if (index >= recentPaths_.size()) return;
    app_.openRecentFile(recentPaths_[index]);
}

} // namespace gwpp
