#include "bridge/page_events.hpp"
#include "shell/app.hpp"

namespace gwpp {

// The native side never reads these files: it queues them for the window and tells the page,
// which asks for them with the pendingFiles action.
static void queueForWindow(App& app, std::vector<std::string> paths, EditorContext& editor) {
    editor.pendingFiles.insert(editor.pendingFiles.end(), std::make_move_iterator(paths.begin()),
                               std::make_move_iterator(paths.end()));
    app.focusEditor(editor);
    editor.web->evaluateScript(pageEventScript("files-opened"));
}

void App::deliverPendingFiles(std::vector<std::string> paths, EditorContext* editor) {
    EditorContext* target = editor ? editor : keyEditor();
    if (!target) {
        pendingFiles.insert(pendingFiles.end(), paths.begin(), paths.end());
        return;
    }
    queueForWindow(*this, std::move(paths), *target);
}

void App::deliverDroppedFiles(std::vector<std::string> paths, EditorContext& editor) {
    queueForWindow(*this, std::move(paths), editor);
}

} // namespace gwpp
