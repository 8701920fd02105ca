#pragma once
// Global keys as a table; a test presses them by name.

#include "platform/global_shortcuts.hpp"

#include <map>

namespace gwpp::headless {

class RecordingGlobalShortcuts final : public platform::GlobalShortcuts {
public:
    void bind(const std::string& name, const std::string&,
              const std::vector<std::string>& accelerators,
              platform::ShortcutPressed pressed) override {
        bound[name] = {accelerators, std::move(pressed)};
    }
    // False when nothing is bound under the name.
    bool press(const std::string& name, std::uint32_t eventTime) {
        const auto found = bound.find(name);
        if (found == bound.end() || found->second.accelerators.empty()) return false;
        found->second.pressed({eventTime, {}});
        return true;
    }

    struct Binding {
        std::vector<std::string> accelerators;
        platform::ShortcutPressed pressed;
    };
    std::map<std::string, Binding> bound;
};

} // namespace gwpp::headless
