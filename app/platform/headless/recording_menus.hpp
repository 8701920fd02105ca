/*
 * Stores actions, menus and recent-document calls as plain data for a test to read. The program
 * registers actions by name and then adjusts their state; the test plays the user by opening a
 * menu or choosing an action, which runs the stored handler directly.
 */
#pragma once
// Menus that keep what they were given; a test chooses an action as the user would.

#include "platform/menus.hpp"

#include <map>

namespace gwpp::headless {

class RecordingMenus final : public platform::Menus {
public:
    struct Action {
        bool takesTarget = false;
        platform::ActionHandler run;
        bool enabled = true;
        std::vector<std::string> accelerators;
    };

    void addAction(const std::string& name, bool takesTarget,
                   platform::ActionHandler run) override {
        // Replaces the whole entry, so adding a name again enables it and clears its accelerators.
        // Accelerators have to be set after the action is added.
        actions[name] = {takesTarget, std::move(run), true, {}};
    }
    void setEnabled(const std::string& action, bool enabled) override {
        // An unknown name gets a new entry with no handler; choose then returns false for it.
        actions[action].enabled = enabled;
    }
    void setAccelerators(const std::string& action,
                         const std::vector<std::string>& accelerators) override {
        actions[action].accelerators = accelerators;
    }
    void setMainMenu(const std::vector<platform::MenuItem>& menus) override { mainMenu = menus; }
    void setSection(const std::string& id, const platform::MenuModel& groups) override {
        sections[id] = groups;
    }
    void setWillOpen(std::function<void()> willOpen) override { willOpen_ = std::move(willOpen); }
    void installStatusItem(const platform::StatusItemContent& content) override {
        statusItem = content;
    }

    // The user opens a menu, or chooses an action (only an enabled one runs).
    void open() {
        if (willOpen_) willOpen_();
    }
    // Returns false, and runs nothing, for an action that is unknown, disabled or without a
    // handler. The target is passed on as given; takesTarget is not consulted.
    bool choose(const std::string& action, std::optional<std::string> target = std::nullopt) {
        const auto found = actions.find(action);
        if (found == actions.end() || !found->second.enabled || !found->second.run) return false;
        found->second.run(target);
        return true;
    }
    // Gives the first of the accelerators, or an empty string when the action is unknown or has
    // none.
    std::string accelerator(const std::string& action) const {
        const auto found = actions.find(action);
        return found == actions.end() || found->second.accelerators.empty()
                   ? std::string()
                   : found->second.accelerators.front();
    }

    std::map<std::string, Action> actions;
    std::vector<platform::MenuItem> mainMenu;
    std::map<std::string, platform::MenuModel> sections;
    std::optional<platform::StatusItemContent> statusItem;

private:
    std::function<void()> willOpen_;
};

// Writes each request to one list in the order it came, so a test can check the sequence as well
// as the content.
class RecordingRecentDocuments final : public platform::RecentDocuments {
public:
    void add(const std::string& path, bool folder) override {
        calls.push_back({"add", path, folder});
    }
    void move(const std::string& from, const std::string& to, bool folder) override {
        // Both paths share one field: moving /a to /b is recorded as "/a -> /b".
        calls.push_back({"move", from + " -> " + to, folder});
    }
    void remove(const std::vector<std::string>& paths) override {
        // One entry per path, so removing two paths adds two calls and an empty list adds none.
        for (const auto& path : paths)
            calls.push_back({"remove", path, false});
    }
    void clearOwn() override { calls.push_back({"clearOwn", "", false}); }

    struct Call {
        std::string what;
        std::string path;
        bool folder;
        // Lets a test compare a recorded call, or the whole list, with the expected one by ==.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

} // namespace gwpp::headless
