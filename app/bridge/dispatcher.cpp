/*
 * Serves page messages one at a time. Each is checked and then offered, in table order, to the
 * routes for its action until one returns true. A message that arrives during a handler is queued
 * and served by the outermost dispatch call, in order of arrival. The serving flag and the queue
 * have no lock, so calls must stay on one thread.
 */
#include "bridge/dispatcher.hpp"

#include "shell/app.hpp"
#include "shell/file_url.hpp"
#include "shell/navigation_policy.hpp"

namespace gwpp {

void BridgeDispatcher::dispatch(App& app, platform::WebView& sender,
                                platform::ScriptMessage message, PageReply reply) {
    // A nested call returns before its message is answered; the loop of the outer call serves it
    // later.
    if (serving_) {
        held_.push_back({&sender, std::move(message), std::move(reply)});
        return;
    }
    serving_ = true;
    serve(app, sender, message, reply);
    while (!held_.empty()) {
        // The entry is taken off the queue before it is served, so messages that arrive meanwhile
        // line up behind the rest and the same loop picks them up.
        Held next = std::move(held_.front());
        held_.pop_front();
        serve(app, *next.sender, next.message, next.reply);
    }
    serving_ = false;
}

void BridgeDispatcher::serve(App& app, platform::WebView& sender,
                             const platform::ScriptMessage& message, const PageReply& reply) {
    // The checks, in order; the first that fails refuses the message.
    const auto& url = message.mainFrameURL;
    EditorContext* editor = nullptr;
    const auto action = message.body.is_object() ? message.body.find("action") : message.body.end();
    // The order matters: the URL is tested before it is dereferenced, the editor is set along the
    // way, and the action is read only once the body is known to be an object that has it.
    const bool valid = message.fromMainFrame                                   // main frame
                       && url                                                  // it has a URL
                       && parseFileURL(*url)                                   // a file URL
                       && isEditorPageURL(*url, app.editorPagePath())          // the editor page
                       && (editor = app.editorForWebView(sender))              // an editor's view
                       && message.body.is_object()                             // a dictionary
                       && action != message.body.end() && action->is_string(); // "action"
    if (!valid) {
        reply.error(invalid_request);
        return;
    }
    const auto name = action->get<std::string>();
    try {
        route(app, *editor, message.body, name, reply);
    } catch (...) {
        // A handler that throws is answered here, and dispatch goes on to the held messages and
        // clears its flag.
        replyWithCurrentFailure(reply);
    }
}

void BridgeDispatcher::route(App& app, EditorContext& editor, const nlohmann::json& request,
                             const std::string& action, const PageReply& reply) {
    // A handler that returns false passes the message to the next row with the same action, so it
    // must not have replied. Rows without a handler are skipped.
    for (const auto& row : routes_)
        if (row.serve && row.action == action && row.serve(app, editor, request, reply)) return;
    reply.error(unknown_action);
}

} // namespace gwpp
