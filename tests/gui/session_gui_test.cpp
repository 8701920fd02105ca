// The session in real windows: an edit made in the editor page survives the end of the
// application through SIGTERM and is there again after a restart.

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
    std::string stored() const {
        std::ifstream in(root / "session.json");
        return {std::istreambuf_iterator<char>(in), {}};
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

} // namespace
} // namespace gwpp
