#pragma once
// The application's menus as data, and what keeps them current: Save's enabled state, the
// list of editor windows, the recent files, the shortcut keys and the capture of keys.

#include "platform/menus.hpp"
#include "shell/recent_files/recent_menu.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace gwpp {

class App;

inline constexpr const char* recent_section = "recent";
inline constexpr const char* windows_section = "windows";
inline constexpr const char* no_recent_files_title = "No Recent Files";
inline constexpr const char* more_recent_files_title = "More Recent Files\u2026";
inline constexpr const char* clear_recent_files_title = "Clear Recent Files";
inline constexpr const char* status_item_title = "Glyphwick++";
inline constexpr const char* status_item_fallback = "GW";
inline constexpr const char* unavailable_recent_message = "This recent file is unavailable";
inline constexpr const char* unavailable_recent_information =
    "\n\nIt may have moved, been removed, or become unreadable.";

// A text from data as a menu label: "_" would mark a mnemonic.
std::string menuLabel(std::string_view text);

// The main menu's submenus and the status item's menu; the dynamic parts are sections.
std::vector<platform::MenuItem> mainMenuModel(const std::string& resourcesFolder);
platform::MenuModel statusMenuModel(const std::string& resourcesFolder);
// The "Recent Files" rows for these entries (up to 11: the 11th says there are more).
platform::MenuModel recentSectionModel(const std::vector<RecentFileMenuEntry>& entries);

class MainMenu {
public:
    explicit MainMenu(App& app) : app_(app) {}

    // Once, at launch: the actions, the main menu and the first state of everything.
    void build();
    void installStatusItem();
    // The shortcut keys from the stored overrides, none while a capturing window is key.
    void applyKeyboardShortcuts();
    // Save, the edit commands and the window list, after a change of windows or pages.
    void refresh();
    void refreshRecentFiles();

    void openRecentFile(std::size_t index);

private:
    void setEnabled(const std::string& action, bool enabled);

    App& app_;
    std::vector<std::string> recentPaths_; // of the rows shown, by index
};

} // namespace gwpp
