#include "bridge/exit_action.hpp"

#include "shell/app.hpp"

namespace gwpp {

bool serveExit(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    reply.value(true);
    // The reply went out on this turn of the main queue; the quit starts on a later one.
    std::weak_ptr<App> weak = app.weak_from_this();
    app.main.post([weak] {
        if (const auto app = weak.lock()) app->application.requestTermination();
    });
    return true;
}

} // namespace gwpp
