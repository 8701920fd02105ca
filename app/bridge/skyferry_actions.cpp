/*
 * Serves the launch setting, the launcher state, the install and the agent start. The setting is
 * read and changed directly through the app, while state and install share one handler that works
 * on the service's queue and replies from there. A start is rewritten as a coding request and
 * passed, with its reply, to the window's runner. Every handler except the plain read of the
 * setting first requires a visible window.
 */
#include "bridge/skyferry_actions.hpp"

#include "bridge/coding_routes.hpp"
#include "shell/app.hpp"
#include "shell/editor_context.hpp"
#include "shell/skyferry_settings.hpp"

namespace gwpp {

static constexpr const char* window_closed_message = "The editor window closed.";

bool serveSkyferryInstallOnLaunch(App& app, EditorContext&, const nlohmann::json&,
                                  const PageReply& reply) {
    reply.value(skyferryInstallOnLaunch(app.defaults));
    return true;
}

bool serveSkyferrySetInstallOnLaunch(App& app, EditorContext& editor, const nlohmann::json& request,
                                     const PageReply& reply) {
    const auto enabled = request.find("enabled");
    if (!editor.window->isVisible() || enabled == request.end() || !enabled->is_boolean()) {
        reply.error(launch_setting_message);
        return true;
    }
    app.setSkyferryInstallOnLaunch(enabled->get<bool>());
    reply.value(*enabled);
    return true;
}

bool serveSkyferryInstallAction(App& app, EditorContext& editor, const nlohmann::json& request,
                                const PageReply& reply) {
    if (!editor.window->isVisible()) {
        reply.error(window_closed_message);
        return true;
    }
    // The action is reduced to a bool before queuing, so the task holds no reference to the
    // request, which belongs to the caller. Anything but the install action reads the state.
    const bool install = request.at("action") == "skyferryInstall";
    auto& service = app.skyferryService();
    replyOnQueue(service.queue(), reply, [&service, install, reply] {
        if (!install) return reply.value(service.launcherState());
        auto state = service.install();
        if (state)
            reply.value(std::move(state).value());
        else
            reply.error(state.error());
    });
    return true;
}

bool serveSkyferryStart(App&, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply) {
    if (!editor.window->isVisible()) {
        reply.error(window_closed_message);
        return true;
    }
    // The request is const, so a copy is changed. Its other keys go along as sent, while a "kind"
    // from the page is overwritten.
    auto start = request;
    start["action"] = "codingStart";
    start["kind"] = "skyferry";
    submitToWindowRunner(editor, std::move(start), reply);
    return true;
}

} // namespace gwpp
