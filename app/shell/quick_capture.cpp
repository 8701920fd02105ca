// The App's side of quick capture: the one controller, showing its panel, and a kept note's
// way into an editor window as a new tab, after every session operation queued before it.

#include "base/random_uuid.hpp"
#include "bridge/page_events.hpp"
#include "shell/app.hpp"
#include "shell/session/session_actions.hpp"
#include "shell/window_id.hpp"

namespace gwpp {

using nlohmann::json;

quick_capture::QuickCaptureController& App::quickCapture() {
    if (!quickCapture_) {
        // The App owns the controller, so a strong pointer in the controller's callback would form
        // a cycle and keep the App alive.
        std::weak_ptr<App> weak = weak_from_this();
        quickCapture_ = std::make_unique<quick_capture::QuickCaptureController>(
            defaults, [weak](std::string name, std::string text, quick_capture::CaptureDone done) {
                const auto app = weak.lock();
                // No App, no sentence to show.
                if (!app) return done(std::string());
                app->deliverQuickCapture(std::move(name), std::move(text), std::move(done));
            });
    }
    return *quickCapture_;
}

void App::presentQuickCapture(const platform::Activation& activation) {
    if (quitting) return;
    auto& controller = quickCapture();
    // The panel is made at the first showing and asked for again afterwards, because making it may
    // yield none.
    if (!controller.panel()) controller.makePanel(application);
    platform::CaptureView* panel = controller.panel();
    if (!panel) return;
    panel->present(activation);
    application.activate();
}

void App::bindQuickCaptureKeys(const std::vector<std::string>& accelerators) {
    std::weak_ptr<App> weak = weak_from_this();
    application.globalShortcuts().bind("quickCapture", quick_capture::panel_title, accelerators,
                                       [weak](const platform::Activation& activation) {
                                           if (const auto app = weak.lock())
                                               app->presentQuickCapture(activation);
                                       });
}

void App::deliverQuickCapture(std::string name, std::string text, quick_capture::CaptureDone done) {
    std::weak_ptr<App> weak = weak_from_this();
    // The window is chosen when the operation's turn comes, not when the note was kept. By then
    // the App may be quitting or another editor may be the key one, so both are looked up inside.
    enqueueRecovery(
        [weak, name = std::move(name), text = std::move(text)](session::Finish finish) {
            const auto app = weak.lock();
            if (!app) return finish(fail(std::string()));
            if (app->quitting) return finish(fail(capture_while_quitting_message));
            std::shared_ptr<EditorContext> target;
            bool created = false;
            // The note joins the key editor, or gets a new window with an empty session when there
            // is none. `created` remembers which, for the undo after a failed save.
            if (EditorContext* key = app->keyEditor()) {
                target = app->shared(*key);
            } else {
                target = app->makeEditorWindow(newWindowId(), {{"docs", json::array()}});
                created = true;
            }
            // The fresh id is how a failed save finds this one tab again in the list of waiting
            // tabs.
            const std::string id = base::upperCaseUuid();
            std::vector<json> waiting = target->pendingTabs();
            waiting.push_back({{"id", id},
                               {"name", name},
                               {"text", text},
                               {"original", ""},
                               {"markdownSource", true}});
            target->setPendingTabs(std::move(waiting));
            // The false asks for a full save: the layout form leaves content out, so the note's
            // text would not reach the disk.
            app->saveSession(
                target.get(), false,
                [weak, target, id, created, finish](std::optional<std::string> error) {
                    const auto owner = weak.lock();
                    if (error) {
                        // The list is read again instead of being put back from a copy, so tabs
                        // that joined it during the save stay and just this note's tab goes.
                        std::vector<json> waiting = target->pendingTabs();
                        std::erase_if(waiting, [&](const json& tab) {
                            return tab.is_object() && tab.value("id", json()) == json(id);
                        });
                        target->setPendingTabs(std::move(waiting));
                        // A window made for the note goes with it: no trace of the attempt.
                        if (owner && created) owner->tearDownWebView(*target);
                        return finish(fail(*error));
                    }
                    if (owner) owner->focusEditor(*target);
                    // Sent after the save has succeeded, when the note is already among the
                    // pending tabs for the page to fetch.
                    target->web->evaluateScript(pageEventScript(tabs_transferred_event));
                    finish(std::optional<json>(true));
                });
        },
        [done = std::move(done)](std::optional<json>, std::optional<std::string> error) {
            done(std::move(error));
        });
}

} // namespace gwpp
