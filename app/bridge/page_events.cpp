/*
 * Writes the script that fires a plain event in a page, and runs a script in the editors' web
 * views except the sender's.
 */
#include "bridge/page_events.hpp"

#include "shell/app.hpp"

namespace gwpp {

std::string pageEventScript(std::string_view name) {
    return "window.dispatchEvent(new Event('" + std::string(name) + "'))";
}

// With a null sender no editor is skipped.
void App::broadcastPageEvent(const std::string& script, const EditorContext* sender) {
    for (const auto& editor : editors)
        if (editor.get() != sender) editor->web->evaluateScript(script);
}

} // namespace gwpp
