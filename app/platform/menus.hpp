#pragma once
// The application's menus: named actions, their accelerators and enabled states, one main
// menu model shown by the menu bar and each window's menu button, and the status item.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::platform {

// One menu row. A row with sections is a submenu; a row with a section id stands for a part
// of the menus that is filled later (the same part in every menu that shows it).
struct MenuItem {
    std::string label;                 // mnemonics are "_x"; a literal "_" is written "__"
    std::string action;                // empty: a row that cannot be chosen
    std::optional<std::string> target; // the action's string parameter
    std::string iconPath;              // a PNG file, or empty
    std::vector<std::vector<MenuItem>> sections; // of a submenu, set off by separators
    std::string sectionId;
};

// Groups of rows; a separator stands between two groups.
using MenuModel = std::vector<std::vector<MenuItem>>;

// The item in the desktop's status area.
struct StatusItemContent {
    std::string title;
    std::string iconPath;
    std::string fallbackLabel; // shown when the icon cannot be loaded
    MenuModel menu;
};

using ActionHandler = std::function<void(const std::optional<std::string>& target)>;

class Menus {
public:
    virtual ~Menus() = default;
    // An action the rows can name; `takesTarget`: it is given the row's target.
    virtual void addAction(const std::string& name, bool takesTarget, ActionHandler run) = 0;
    virtual void setEnabled(const std::string& action, bool enabled) = 0;
    // Accelerators in the form "<Control><Shift>s"; an empty list removes them.
    virtual void setAccelerators(const std::string& action,
                                 const std::vector<std::string>& accelerators) = 0;
    // The main menu: the menu bar's submenus, in order.
    virtual void setMainMenu(const std::vector<MenuItem>& menus) = 0;
    // Fills a part of the menus; its groups are set off by separators.
    virtual void setSection(const std::string& sectionId, const MenuModel& groups) = 0;
    // Runs just before any of the menus opens.
    virtual void setWillOpen(std::function<void()> willOpen) = 0;
    // The item in the desktop's status area, where the desktop has one (or gets one later).
    virtual void installStatusItem(const StatusItemContent& content) = 0;
};

} // namespace gwpp::platform
