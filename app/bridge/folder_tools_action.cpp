/*
 * Passes a page's folder tools request to the app's shared tools and returns their result as the
 * reply. Progress reports travel separately, as events dispatched in the page.
 */
#include "bridge/folder_tools_action.hpp"

#include "shell/app.hpp"

namespace gwpp {

bool serveFolderTools(App& app, EditorContext& editor, const nlohmann::json& request,
                      const PageReply& reply) {
    const auto& action = request.at("action").get_ref<const std::string&>();
    std::weak_ptr<App> weakApp = app.weak_from_this();
    std::weak_ptr<EditorContext> weakEditor = app.shared(editor);
    const auto progress = [weakApp, weakEditor](nlohmann::json state) {
        const auto owner = weakApp.lock();
        const auto target = weakEditor.lock();
        // Progress is dropped once the app or window is gone, or when the app no longer yields a
        // shared pointer for it.
        if (!owner || !target || !owner->shared(*target)) return;
        target->web->evaluateScript("window.dispatchEvent(new CustomEvent('" +
                                    std::string(folder_tools_progress_event) +
                                    "', {detail: " + state.dump() + "}))");
    };
    app.folderTools.handle(
        action, request,
        [reply](std::optional<nlohmann::json> value, std::optional<std::string> error) {
            reply(std::move(value), std::move(error));
        },
        &editor, progress);
    return true;
}

} // namespace gwpp
