#pragma once
// The page's keyboard-shortcut settings: stored as the page wrote them, with the native part
// applied to the menus, and the capture of keys while the page records a combination.

#include "bridge/page_reply.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* shortcut_overrides_key = "keyboardShortcutOverrides";
inline constexpr std::size_t shortcut_overrides_max_bytes = 32'768;
inline constexpr std::size_t shortcut_overrides_max_entries = 128;
inline constexpr std::size_t shortcut_bindings_max = 128;
inline constexpr const char* invalid_capture_message = "Invalid shortcut capture request.";
inline constexpr const char* invalid_shortcuts_message = "Invalid keyboard shortcut settings.";
inline constexpr const char* malformed_shortcuts_message =
    "The data couldn’t be read because it isn’t in the correct format.";

bool serveGetKeyboardShortcuts(App& app, EditorContext& editor, const nlohmann::json& request,
                               const PageReply& reply);
bool serveCaptureKeyboardShortcut(App& app, EditorContext& editor, const nlohmann::json& request,
                                  const PageReply& reply);
bool serveSaveKeyboardShortcuts(App& app, EditorContext& editor, const nlohmann::json& request,
                                const PageReply& reply);

} // namespace gwpp
