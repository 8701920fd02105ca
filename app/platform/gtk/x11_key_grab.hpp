#pragma once
// Global keys on X11: a passive grab of each key on the root window, in every combination of
// the lock keys (Caps Lock, Num Lock), so the key works whatever lock is on. A key another
// program holds already is logged once and left to it.

#include "platform/global_shortcuts.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gwpp::gtk {

class X11KeyGrab final : public platform::GlobalShortcuts {
public:
    X11KeyGrab() = default;
    ~X11KeyGrab() override;
    X11KeyGrab(const X11KeyGrab&) = delete;
    X11KeyGrab& operator=(const X11KeyGrab&) = delete;

    void bind(const std::string& name, const std::string& label,
              const std::vector<std::string>& accelerators,
              platform::ShortcutPressed pressed) override;

    // A key press on the root window; true when it was one of ours.
    bool keyPressed(unsigned keycode, unsigned state, std::uint32_t time);

private:
    struct Key {
        unsigned keycode = 0;
        unsigned modifiers = 0;
    };
    struct Binding {
        std::vector<std::string> accelerators;
        std::vector<Key> keys;
        platform::ShortcutPressed pressed;
    };
    void grab(const Key& key, const std::string& accelerator);
    void ungrab(const Key& key);
    void listen();

    std::map<std::string, Binding> bindings_;
    std::set<std::string> loggedRefusals_;
    bool listening_ = false;
};

} // namespace gwpp::gtk
