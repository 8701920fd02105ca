#pragma once
// Keys that reach the application from anywhere on the desktop, where the desktop allows it.

#include "platform/activation.hpp"

#include <functional>
#include <string>
#include <vector>

namespace gwpp::platform {

// Main thread; with the key press's time or token, as far as the desktop gives them.
using ShortcutPressed = std::function<void(const Activation& activation)>;

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Replaces the keys of `name` ("<Control><Alt>n" form; none: released); `label` names
    // them where the desktop lists them. Keys the desktop will not give are skipped.
    virtual void bind(const std::string& name, const std::string& label,
                      const std::vector<std::string>& accelerators, ShortcutPressed pressed) = 0;
};

} // namespace gwpp::platform
