// The terminal panel in a real window under sustained heavy output: the page polls as fast as
// the screen takes the bytes, every answer a large reply, and the application lives through it
// to the end line.

#include "gui_fixture.hpp"

namespace gwpp {
namespace {

// About 40 MB through the page's polls; the end marker is printed only by the shell. Saving the
// task fails until the project is open, and is then tried again.
constexpr const char* run_heavy_script =
    "(() => { if (!window.heavyRun) window.heavyRun = "
    "window.webkit.messageHandlers.native.postMessage("
    "{action: 'codingTasksSave', build: 'true',"
    " run: 'seq 1 5000000; echo $((6*7))end'}).then(() => {"
    " [...document.querySelectorAll('.terminal-panel button')]"
    ".find((b) => b.textContent === 'Run').click(); document.title = 'running'; },"
    " () => { window.heavyRun = null; }); })()";
constexpr const char* probe_screen_script =
    "(() => { const screen = [...document.querySelectorAll('.terminal-screen')]"
    ".find((s) => !s.hidden); const text = screen ? screen.querySelector('.xterm-rows')"
    ".innerText : ''; document.title = text.includes('[exited with status 0]') &&"
    " text.includes('42end') ? 'finished' : 'running'; })()";

class TerminalGui : public testing::GuiFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-terminal-gui-"));
        std::filesystem::create_directory(root / "project");
        application = std::make_unique<gtk::GtkPlatformApplication>(GWPP_RESOURCES);
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string());
        application->setDelegate(*app);
    }
    void run(const char* script) const {
        webkit_web_view_evaluate_javascript(view(), script, -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }
    std::string title() const {
        const char* title = editor() ? webkit_web_view_get_title(view()) : nullptr;
        return title ? title : "";
    }
};

TEST_F(TerminalGui, HeavyOutputReachesItsEndLineWithTheApplicationAlive) {
    runSteps(
        {
            {"the page is ready", [&] { return editor() && editor()->pageReady; }},
            {"the command runs",
             [&] {
                 if (title() == "running") return true;
                 run(run_heavy_script);
                 return false;
             }},
            {"its output ended on the screen",
             [&] {
                 if (title() == "finished") return true;
                 run(probe_screen_script);
                 return false;
             }},
        },
        {(root / "project").string()});
}

} // namespace
} // namespace gwpp
