#pragma once
// The twelve menu commands whose keys the user may change: their built-in keys, the check
// of the page's overrides, and the accelerators that result.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp {

inline constexpr const char* native_shortcuts_key = "nativeKeyboardShortcuts";

// The modifier flags of a key equivalent, by the names the page uses.
enum ModifierFlag : std::uint32_t {
    modifier_shift = 0x20000,
    modifier_control = 0x40000,
    modifier_option = 0x80000,
    modifier_command = 0x100000,
};

struct ShortcutItem {
    std::string_view id;     // the page's name of the command
    std::string_view action; // the menu action it sets the accelerator of
    std::string_view key;
    std::uint32_t mask;
};

// In menu order: the first of two items with the same accelerator keeps it.
inline constexpr ShortcutItem shortcut_items[] = {
    {"exit", "quit", "q", modifier_command},
    {"new", "new", "n", modifier_command},
    {"open", "open", "o", modifier_command},
    {"save", "save", "s", modifier_command},
    {"saveAs", "saveAs", "s", modifier_command | modifier_shift},
    {"close", "close", "w", modifier_command},
    {"find", "find", "f", modifier_command},
    {"quickCapture", "quickCapture", "n", modifier_command | modifier_option},
    {"cut", "cut", "x", modifier_command},
    {"copy", "copy", "c", modifier_command},
    {"paste", "paste", "v", modifier_command},
    {"selectAll", "selectAll", "a", modifier_command},
};

// The entries that may override a built-in key, unchanged and in order; at most one per id.
nlohmann::json parseShortcut(const nlohmann::json& entries);

// The modifier names of an entry as flags; nothing for an unknown name.
std::optional<std::uint32_t> modifierMask(const nlohmann::json& names);

// "<Control><Shift>s": command is Control, option Alt, shift Shift, control Super. A capital
// letter takes Shift. Empty for an empty key.
std::string accelerator(std::string_view key, std::uint32_t mask);

struct ActionAccelerator {
    std::string_view action;
    std::string accelerator; // empty: none
};

// Every shortcut item's accelerator from the stored overrides (already parsed or not) and
// the built-in keys; none at all while `capturing`.
std::vector<ActionAccelerator> shortcutAccelerators(const nlohmann::json& stored, bool capturing);

} // namespace gwpp
