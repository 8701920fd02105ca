// The session in real windows: an edit made in the editor page survives the end of the
// application through SIGTERM, also from a closed window, and is there again after a restart;
// a page whose web process is killed comes back with its document; a quit that a page refuses
// asks first.

#include "gui_fixture.hpp"

#include <csignal>
#include <fstream>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* typed = "kept across restarts";
// Types into the page's editor the way an input method does.
constexpr const char* type_script =
    "(() => { const content = document.querySelector('main.editor').shadowRoot"
    ".querySelector('.cm-content'); content.focus();"
    "document.execCommand('insertText', false, 'kept across restarts'); })()";
// The window may be revealed by its fallback before the page's scripts have run.
constexpr const char* probe_editor_script =
    "document.title = 'editor:' + !!document.querySelector('main.editor')?.shadowRoot";
constexpr const char* show_text_script =
    "document.title = 'text:' + document.querySelector('main.editor').shadowRoot"
    ".querySelector('.cm-content').textContent";

class SessionGui : public testing::GuiFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-session-gui-")); }
    void start() {
        // What the last run left queued runs while its objects still exist.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        app.reset();
        application.reset();
        application = std::make_unique<gtk::GtkPlatformApplication>(GWPP_RESOURCES);
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string());
        application->setDelegate(*app);
    }
    bool ready() const {
        if (!editor() || !editor()->pageReady) return false;
        if (title() == "editor:true") return true;
        run(probe_editor_script);
        return false;
    }
    void run(const char* script) const {
        webkit_web_view_evaluate_javascript(view(), script, -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }
    std::string title() const {
        const char* title = editor() ? webkit_web_view_get_title(view()) : nullptr;
        return title ? title : "";
    }
    std::string stored(const char* name = "session.json") const {
        std::ifstream in(root / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    GtkWindow* window() const { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view()))); }
    bool textIsBack() const {
        run(show_text_script);
        return title() == std::string("text:") + typed;
    }
    // The visible message dialog that says `text`, if one is up.
    static GtkDialog* alertSaying(const std::string& text) {
        GList* windows = gtk_window_list_toplevels();
        GtkDialog* found = nullptr;
        for (GList* item = windows; item && !found; item = item->next) {
            if (!GTK_IS_MESSAGE_DIALOG(item->data) ||
                !gtk_widget_get_visible(GTK_WIDGET(item->data)))
                continue;
            char* message = nullptr;
            g_object_get(item->data, "text", &message, nullptr);
            if (message && text == message) found = GTK_DIALOG(item->data);
            g_free(message);
        }
        g_list_free(windows);
        return found;
    }
};

TEST_F(SessionGui, AnEditSurvivesSigtermAndARestart) {
    start();
    runSteps(
        {
            {"the page is ready", [&] { return ready(); }, [&] { run(type_script); }},
            {"the edit is saved", [&] { return stored().find(typed) != std::string::npos; },
             [] { std::raise(SIGTERM); }},
        },
        {}, true);
    if (HasFatalFailure()) return;
    start();
    runSteps({
        {"the page is ready again", [&] { return ready(); }, [&] { run(show_text_script); }},
        {"the edit is back",
         [&] {
             run(show_text_script);
             return title() == std::string("text:") + typed;
         }},
    });
    EXPECT_EQ(app->editors.size(), 1u);
}

// Closing hides the window and its page saves; the quit saves the hidden page too.
TEST_F(SessionGui, AnEditSurvivesClosingItsWindowThenQuitting) {
    start();
    runSteps(
        {
            {"the page is ready", [&] { return ready(); },
             [&] {
                 run(type_script);
                 gtk_window_close(window());
             }},
            {"the window is hidden", [&] { return !gtk_widget_get_visible(GTK_WIDGET(window())); },
             [] { std::raise(SIGTERM); }},
        },
        {}, true);
    if (HasFatalFailure()) return;
    EXPECT_NE(stored().find(typed), std::string::npos);
    start();
    runSteps({
        {"the page is ready again", [&] { return ready(); }},
        {"the edit is back", [&] { return textIsBack(); }},
    });
}

TEST_F(SessionGui, AKilledWebProcessGivesThePageBackWithItsDocument) {
    start();
    const platform::WebView* killed = nullptr;
    runSteps({
        {"the page is ready", [&] { return ready(); }, [&] { run(type_script); }},
        {"the edit is saved", [&] { return stored().find(typed) != std::string::npos; }},
        // The snapshot of a real page is judged painted.
        {"a probe has been judged",
         [&] { return app->lastProbeID > 0 && !editor()->healthProbeID; },
         [&] {
             EXPECT_EQ(editor()->healthFailures, 0);
             killed = editor()->web.get();
             webkit_web_view_terminate_web_process(view());
         }},
        {"a new page is ready", [&] { return editor()->web.get() != killed && ready(); }},
        {"the edit is back", [&] { return textIsBack(); }},
    });
    EXPECT_NE(stored("recovery.log").find("recovering window after: WebContent process terminated"),
              std::string::npos);
    EXPECT_NE(stored("recovery.log").find("replaced web view"), std::string::npos);
}

TEST_F(SessionGui, AQuitThatThePageRefusesAsksAndKeepEditingStays) {
    start();
    GtkDialog* alert = nullptr;
    runSteps({
        {"the page is ready", [&] { return ready(); },
         [&] {
             run("window.flushSession = () => Promise.reject(new Error('refused'))");
             application->requestTermination();
         }},
        {"the alert asks", [&] { return (alert = alertSaying(quit_alert_message)) != nullptr; },
         [&] { gtk_dialog_response(alert, 0); }},
        {"editing goes on", [&] { return !app->quitting && !alertSaying(quit_alert_message); }},
    });
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window())));
    EXPECT_EQ(app->editors.size(), 1u);
}

} // namespace
} // namespace gwpp
