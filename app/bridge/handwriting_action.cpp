/*
 * Checks the page's drawing, runs the recognizer on a background queue and answers on the main
 * queue. A flag in the App admits one request at a time, from its acceptance until the answer is
 * delivered.
 */
#include "bridge/handwriting_action.hpp"

#include "shell/app.hpp"
#include "tools/handwriting/handwriting_recognition.hpp"

namespace gwpp {

namespace {

// Every accepted request reaches this step, whatever happened on the queue: the flag must
// never stay set.
void answerOnMain(std::weak_ptr<App> weakApp, platform::MainQueue& main, Result<std::string> text,
                  PageReply reply) {
    main.post([weakApp = std::move(weakApp), text = std::move(text), reply] {
        // Cleared before the reply, so a page that asks again on receiving it is not told to wait.
        // The reply is sent even if the app is gone.
        if (const auto app = weakApp.lock()) app->recognizingHandwriting = false;
        if (text)
            reply.value(*text);
        else
            reply.error(text.error());
    });
}

} // namespace

bool serveRecognizeHandwriting(App& app, EditorContext&, const nlohmann::json& request,
                               const PageReply& reply) {
    // The size is checked before decoding: 2,796,204 Base64 characters hold at most 2,097,153
    // bytes.
    const auto png = request.find("png");
    if (png == request.end() || !png->is_string() || png->get_ref<const std::string&>().empty() ||
        png->get_ref<const std::string&>().size() > max_handwriting_base64_bytes)
        return reply.error(handwriting_missing_message), true;
    if (app.recognizingHandwriting) return reply.error(handwriting_busy_message), true;
    app.recognizingHandwriting = true;
    app.handwritingIO.async([weakApp = app.weak_from_this(), &main = app.main,
                             &recognizer = app.application.textRecognizer(),
                             text = png->get<std::string>(), reply] {
        // Starts as a failure, so an exception still leaves an answer to send.
        Result<std::string> result = fail(platform::recognition_failed_message);
        try {
            result = handwriting::recognize(text, recognizer);
        } catch (...) {
            // A fault inside the recognizer is a recognition that could not finish.
        }
        answerOnMain(weakApp, main, std::move(result), reply);
    });
    return true;
}

} // namespace gwpp
