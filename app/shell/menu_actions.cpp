// What the menus, the status item and the recent-file rows do.

#include "bridge/page_events.hpp"
#include "shell/app.hpp"
#include "shell/menus/resource_icon.hpp"

namespace gwpp {

// Looks only at the window that is key right now and gives null when there is none; the edit
// commands depend on that.
EditorContext* App::activeEditor() const {
    platform::Window* key = application.keyWindow();
    return key ? editorForWindow(*key) : nullptr;
}

// The words come from the menus' own table, never from a page.
void App::sendEditorCommand(std::string_view word) {
    if (EditorContext* editor = keyEditor())
        editor->web->evaluateScript("window.editorCommand?.('" + std::string(word) + "')");
}

void App::applyKeyboardShortcuts() {
    mainMenu.applyKeyboardShortcuts();
}

void App::windowResignedKey(platform::Window& window) {
    if (!editorForWindow(window)) return;
    // Key capture counts only while the capturing window is key, so losing key means working the
    // shortcuts out again.
    applyKeyboardShortcuts();
    mainMenu.refresh();
}

void App::quit() {
    application.requestTermination();
}

void App::showEditor() {
    if (EditorContext* editor = keyEditor())
        focusEditor(*editor);
    else
        openNewWindow();
}

Result<RecentChange> App::noteRecentPath(const nlohmann::json& request) {
    auto change = gwpp::noteRecentPath(defaults, request);
    // A failed change leaves the desktop's list and the menu untouched.
    if (!change) return change;
    auto& desktop = application.recentDocuments();
    // With a previous path the desktop's entry is moved, so the old path does not stay beside the
    // new one.
    if (change->previousPath)
        desktop.move(*change->previousPath, change->path, change->folder);
    else
        desktop.add(change->path, change->folder);
    mainMenu.refreshRecentFiles();
    return change;
}

void App::rewriteRecentPaths(const std::vector<std::string>& paths) {
    // On false nothing further happens: the desktop's list and the menu stay as they are.
    if (!gwpp::rewriteRecentPaths(defaults, paths)) return;
    application.recentDocuments().remove(paths);
    mainMenu.refreshRecentFiles();
}

void App::openRecentFile(const std::string& path) {
    // Checked again at the click, since the file may have gone after the menu row was built.
    if (isAvailableFile(path)) {
        deliverPendingFiles({path}, nullptr);
        return;
    }
    application.alerts().runModal({unavailable_recent_message,
                                   path + unavailable_recent_information,
                                   {"OK"},
                                   std::nullopt,
                                   {resourceIcon(application.resourcesFolder(), "file-text")}});
}

void App::showMoreRecentFiles() {
    EditorContext* editor = keyEditor();
    if (!editor) return;
    // Focus comes first, so that the page opens its list in the window the user is looking at.
    focusEditor(*editor);
    editor->web->evaluateScript("window.editorCommand?.('recent')");
}

void App::clearRecentFiles() {
    defaults.set(recent_files_key, nlohmann::json::array());
    application.recentDocuments().clearOwn();
    mainMenu.refreshRecentFiles();
}

} // namespace gwpp
