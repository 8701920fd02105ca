/*
 * Sends a page's coding request down one of two paths. Terminal starts and the other runner
 * actions go directly to the window's process runner, while settings and the remaining starts
 * first look up the project folder. That lookup goes from the workspace queue back to the main
 * queue, so the window is found again by its id before anything is done with it. Both paths answer
 * through the page reply they were given; a false result from serveCodingAction means that nothing
 * was answered.
 */
#include "bridge/coding_routes.hpp"

#include "project/coding_settings.hpp"
#include "shell/app.hpp"
#include "shell/editor_context.hpp"

namespace gwpp {

namespace {

constexpr const char* window_closed_message = "The editor window closed.";

void submitToRunner(CodingProcesses& processes, const std::string& action, nlohmann::json request,
                    std::optional<std::string> projectFolder, const PageReply& reply) {
    // The runner drains its queue before it goes, so the pointer outlives the task.
    replyOnQueue(processes.queue(), reply,
                 [runner = &processes, action, request = std::move(request),
                  projectFolder = std::move(projectFolder), reply] {
                     runner->serve(action, request, projectFolder, [reply](auto result) {
                         if (result)
                             reply.value(std::move(result).value());
                         else
                             reply.error(result.error());
                     });
                 });
}

// The project folder is checked on the workspace queue; the rest runs on the main queue,
// where the preferences live, and only while the window still exists.
void withProjectFolder(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply) {
    replyOnQueue(
        WorkspaceServices::queue(), reply,
        [&app, id = editor.id, project = editor.workspace.project(), request, reply] {
            auto folder = project::firstOpenRoot(*project);
            app.main.post([&app, id, folder, request, reply] {
                // This body runs later, as a task of its own, so it catches its own failures. A
                // missing or non-string "action" throws here and still becomes a reply.
                try {
                    EditorContext* editor = nullptr;
                    for (const auto& open : app.editors)
                        if (open->id == id) editor = open.get();
                    if (!editor) return reply.error(window_closed_message);
                    const auto& action = request.at("action").get_ref<const std::string&>();
                    if (action == "codingStart") {
                        // The window may have been hidden while the folder was looked up, so
                        // visibility is tested just before the start is submitted.
                        if (!editor->window->isVisible()) return reply.error(window_closed_message);
                        return submitToRunner(
                            editor->codingProcesses, action,
                            coding::withPythonAdapter(request, app.application.resourcesFolder()),
                            folder, reply);
                    }
                    auto result = coding::serveSettings(app.defaults, action, request, folder);
                    if (result)
                        reply.value(std::move(result).value());
                    else
                        reply.error(result.error());
                } catch (...) {
                    replyWithCurrentFailure(reply);
                }
            });
        });
}

} // namespace

void submitToWindowRunner(EditorContext& editor, nlohmann::json request, const PageReply& reply) {
    // The action is copied out before the request is moved; a reference into the JSON would not
    // survive the move.
    const auto action = request.at("action").get<std::string>();
    submitToRunner(editor.codingProcesses, action, std::move(request), std::nullopt, reply);
}

bool serveCodingAction(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply) {
    const auto& action = request.at("action").get_ref<const std::string&>();
    if (action == "codingStart") {
        const auto kind = request.find("kind");
        // A kind that is not a string compares unequal to both names. So "terminalHere" goes
        // directly to the runner, while a missing kind or the number 3 takes the project-folder
        // path.
        const bool terminal =
            kind != request.end() && (*kind == "terminal" || *kind == "terminalHere");
        if (!terminal) {
            withProjectFolder(app, editor, request, reply);
            return true;
        }
        // The direct path skips withProjectFolder and its visibility test, so a terminal start is
        // tested here.
        if (!editor.window->isVisible()) {
            reply.error(window_closed_message);
            return true;
        }
    } else if (coding::isSettingsAction(action)) {
        withProjectFolder(app, editor, request, reply);
        return true;
    } else if (!CodingProcesses::isRequestAction(action)) {
        // No reply may be sent before returning false, since the request is then still open for
        // another handler.
        return false;
    }
    submitToRunner(editor.codingProcesses, action, request, std::nullopt, reply);
    return true;
}

} // namespace gwpp
