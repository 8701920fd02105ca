// Quick capture in real windows: a second start with --quick-capture and the global key
// (pressed through XTEST) open the panel; Ctrl+Return in it gives the editor a Markdown tab.

#include "gui_fixture.hpp"
#include "platform/gtk/portal_shortcuts.hpp"
#include "tools/quick_capture/quick_capture_controller.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace gwpp {
namespace {

// The page's editor shadow root, the active tab's label and the language the status names.
constexpr const char* probe_script =
    "document.title = 'tab:' + (document.querySelector('.tab.active .tab-label')?.textContent ?? "
    "'') + '|' + (document.querySelector('.status-language')?.textContent ?? '') + '|' + "
    "document.querySelector('main.editor')?.shadowRoot?.querySelector('.cm-content')"
    "?.textContent";

class QuickCaptureGui : public testing::GuiFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-capture-gui-"));
        application = std::make_unique<gtk::GtkPlatformApplication>(GWPP_RESOURCES);
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string());
        application->setDelegate(*app);
    }
    bool windowShown() const {
        if (!editor() || !editor()->pageReady) return false;
        GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view()));
        return gtk_widget_get_mapped(window);
    }
    // The panel's GTK window, when it is on screen.
    static GtkWindow* shownPanel() {
        GList* windows = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* item = windows; item && !found; item = item->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
            if (title && std::string(title) == quick_capture::panel_title &&
                gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                found = GTK_WINDOW(item->data);
        }
        g_list_free(windows);
        return found;
    }
    static Display* display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
    // No window has the keyboard: as when another program has it, only a grab gets the keys
    // (our own window would take them through the menu's accelerator).
    static void focusElsewhere() {
        XSetInputFocus(display(), None, RevertToNone, CurrentTime);
        XFlush(display());
    }
    // Presses the keys in order and lets them go in reverse, as a person would.
    static void press(std::initializer_list<KeySym> keys) {
        Display* x = display();
        for (const KeySym key : keys)
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, *key), False, CurrentTime);
        XFlush(x);
    }
    std::string probe() const {
        webkit_web_view_evaluate_javascript(view(), probe_script, -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        const char* title = webkit_web_view_get_title(view());
        return title ? title : "";
    }
};

TEST_F(QuickCaptureGui, ASecondStartWithTheOptionOpensThePanelInTheFirst) {
    runSteps({
        {"the editor window is shown", [&] { return windowShown(); },
         [&] {
             const char* argv[] = {GWPP_APP_PROGRAM, "--quick-capture", nullptr};
             GError* error = nullptr;
             ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT,
                                       nullptr, nullptr, nullptr, &error))
                 << (error ? error->message : "");
         }},
        {"the panel is on screen", [&] { return shownPanel() != nullptr; }},
    });
    EXPECT_EQ(gtk_window_get_type_hint(shownPanel()), GDK_WINDOW_TYPE_HINT_UTILITY);
    EXPECT_EQ(app->editors.size(), 1u);
}

TEST_F(QuickCaptureGui, TheGlobalKeyOpensThePanelAndCtrlReturnKeepsTheNoteAsMarkdown) {
    // The first Markdown tab takes its name from the title, the text as typed.
    defaults.set(quick_capture::draft_key, {{"title", "Ideas: later"}, {"text", "# plan"}});
    runSteps({
        {"the editor window is shown", [&] { return windowShown(); },
         [] {
             press({XK_Control_L, XK_Alt_L, XK_n});
         }},
        {"the key opened the panel", [&] { return shownPanel() != nullptr; }},
        {"the panel has the focus", [&] { return gtk_window_is_active(shownPanel()); },
         [] {
             press({XK_Control_L, XK_Return});
         }},
        {"the panel is gone", [&] { return shownPanel() == nullptr; }},
        {"the editor shows the note as Markdown",
         [&] { return probe() == "tab:Ideas later.md|Markdown|# plan"; }},
    });
    EXPECT_FALSE(defaults.get(quick_capture::draft_key));
}

TEST(PortalTrigger, WritesTheKeyAsTheDesktopPortalDoes) {
    const struct {
        const char* accelerator;
        const char* trigger;
    } rows[] = {
        {"<Control><Alt>n", "CTRL+ALT+n"},
        {"<Control><Shift>j", "CTRL+SHIFT+j"},
        {"<Super>space", "LOGO+space"},
        {"F5", "F5"},
        {"", ""},
        {"<Control>", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(gtk::portalTrigger(row.accelerator), row.trigger) << row.accelerator;
}

} // namespace
} // namespace gwpp
