#pragma once
// Checks every page message, routes it by its action and makes sure it is answered once.

#include "bridge/page_reply.hpp"
#include "bridge/routes.hpp"
#include "platform/web_view.hpp"

#include <deque>
#include <span>

namespace gwpp {

inline constexpr const char* invalid_request = "Invalid request";
inline constexpr const char* unknown_action = "Unknown action";
inline constexpr const char* request_failed = "The request could not be completed.";

class BridgeDispatcher {
public:
    explicit BridgeDispatcher(std::span<const Route> routes) : routes_(routes) {}

    // Main thread. A message that arrives while another one's handler runs (a modal dialog
    // spins a nested main loop) waits until that handler has returned.
    void dispatch(App& app, platform::WebView& sender, platform::ScriptMessage message,
                  PageReply reply);

private:
    struct Held {
        platform::WebView* sender;
        platform::ScriptMessage message;
        PageReply reply;
    };
    void serve(App& app, platform::WebView& sender, const platform::ScriptMessage& message,
               const PageReply& reply);
    void route(App& app, EditorContext& editor, const nlohmann::json& request,
               const std::string& action, const PageReply& reply);

    std::span<const Route> routes_;
    bool serving_ = false;
    std::deque<Held> held_;
};

} // namespace gwpp
