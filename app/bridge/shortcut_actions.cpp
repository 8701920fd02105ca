/*
 * Answers three page requests about key combinations by reading or changing the user defaults and
 * the app's set of capturing windows. A change is recorded first, and only then is the app told to
 * apply the shortcuts. Each handler answers once and returns true, so a refused request ends here
 * instead of going on to the next route.
 */
#include "bridge/shortcut_actions.hpp"

#include "bridge/page_events.hpp"
#include "shell/app.hpp"
#include "shell/menus/shortcuts.hpp"

namespace gwpp {

bool serveGetKeyboardShortcuts(App& app, EditorContext&, const nlohmann::json&,
                               const PageReply& reply) {
    const auto stored = app.defaults.get(shortcut_overrides_key);
    // A missing or non-string setting is answered with the text of an empty object, the same form
    // a save keeps, so the page has one form to parse.
    reply.value(stored && stored->is_string() ? *stored : nlohmann::json("{}"));
    return true;
}

bool serveCaptureKeyboardShortcut(App& app, EditorContext& editor, const nlohmann::json& request,
                                  const PageReply& reply) {
    const auto active = request.find("active");
    if (active == request.end() || !active->is_boolean()) {
        reply.error(invalid_capture_message);
        return true;
    }
    // Capture is kept per window id, so ending it in one window leaves another window's entry in
    // place.
    if (active->get<bool>())
        app.shortcutCaptureWindows.insert(editor.id);
    else
        app.shortcutCaptureWindows.erase(editor.id);
    app.applyKeyboardShortcuts();
    reply.value(true);
    return true;
}

bool serveSaveKeyboardShortcuts(App& app, EditorContext& editor, const nlohmann::json& request,
                                const PageReply& reply) {
    const auto overrides = request.find("overrides");
    const auto bindings = request.find("bindings");
    if (overrides == request.end() || !overrides->is_string() ||
        overrides->get_ref<const std::string&>().size() > shortcut_overrides_max_bytes) {
        reply.error(invalid_shortcuts_message);
        return true;
    }
    // The JSON reader's own words never reach the page.
    const auto parsed =
        nlohmann::json::parse(overrides->get_ref<const std::string&>(), nullptr, false);
    // The parse runs with exceptions off, so bad text comes back as a discarded value and gets its
    // own message.
    if (parsed.is_discarded()) {
        reply.error(malformed_shortcuts_message);
        return true;
    }
    // The order of these tests matters: bindings is dereferenced only once it is known to exist.
    bool valid = parsed.is_object() && parsed.size() <= shortcut_overrides_max_entries &&
                 bindings != request.end() && bindings->is_array() &&
                 bindings->size() <= shortcut_bindings_max;
    if (valid)
        for (const auto& binding : *bindings)
            valid = valid && binding.is_object();
    if (!valid) {
        reply.error(invalid_shortcuts_message);
        return true;
    }
    // Both settings are written only after every check has passed, so a refusal leaves the earlier
    // pair in place. The overrides are stored as the text that was sent, not written anew from the
    // parsed object.
    app.defaults.set(shortcut_overrides_key, *overrides);
    app.defaults.set(native_shortcuts_key, parseShortcut(*bindings));
    app.applyKeyboardShortcuts();
    app.broadcastPageEvent(pageEventScript("keyboard-shortcuts-changed"), &editor);
    reply.value(true);
    return true;
}

} // namespace gwpp
