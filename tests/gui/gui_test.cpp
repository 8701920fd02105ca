// Real windows under Xvfb: the application starts, its window maps, the page loads and talks
// to the native side; a sub-frame is refused; a linked local file is opened, not navigated
// to; a second start hands its files to the first instance.

#include "gui_fixture.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "shell/file_url.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Hands the request back as the value, its action member included, so the page can show exactly
// what the native side understood.
bool echo(App&, EditorContext&, const json& request, const PageReply& reply) {
    reply.value(request);
    return true;
}
// Answers without a value. The page sees undefined, which the start test expects as
// "value:undefined".
bool nothing(App&, EditorContext&, const json&, const PageReply& reply) {
    reply.nothing();
    return true;
}
// The table given to the App in SetUp. It has static storage, so it outlives the App of each test.
constexpr Route test_routes[] = {{"echo", echo}, {"nothing", nothing}};

// Runs an App over a copy of the test pages. The page reports through its title, a JSON object
// that gains members as answers arrive, so the tests poll titleJSON in steps instead of calling
// into the page.
class Gui : public testing::GuiFixture {
protected:
    // The order matters: the application needs the resource folder, the App needs the application,
    // and the delegate can be set only once the App exists.
    void SetUp() override {
        // A fatal failure inside makeRoot returns from makeRoot alone. The wrapper makes SetUp
        // stop as well, so nothing is copied below a root that was not made.
        ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-gui-"));
        fs::create_directories(root / "bundle" / "Resources");
        // The iterator does not descend and copy_file throws on a directory, so the folder of test
        // pages may hold plain files only.
        for (const auto& entry : fs::directory_iterator(GWPP_TEST_PAGES))
            fs::copy_file(entry.path(), root / "bundle" / "Resources" / entry.path().filename());
        application =
            std::make_unique<gtk::GtkPlatformApplication>((root / "bundle" / "Resources").string());
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string(),
                                    test_routes);
        application->setDelegate(*app);
    }
    // Parses with exceptions off. With no editor, no title or a title that is not JSON, the result
    // is a discarded value on which contains() is false, so this can be polled before the page has
    // loaded. Indexing or value() would throw on it, which is why those come after a step that has
    // seen contains() succeed.
    json titleJSON() const {
        const char* title = editor() ? webkit_web_view_get_title(view()) : nullptr;
        return json::parse(title ? title : "", nullptr, false);
    }
    // The editor is tested first, so this can be polled before a window exists. The cast holds
    // because the App runs on the GTK application made in SetUp.
    bool windowMapped() const {
        return editor() && gtk_widget_get_mapped(
                               static_cast<gtk::GtkEditorWindow&>(*editor()->window).widget());
    }
};

TEST_F(Gui, StartsShowsThePageAndAnswers) {
    // The file is never written. Only the passing on of its path is tested, and its spaces must
    // survive.
    const auto file = (root / "given on the command line.txt").string();
    // A step is a name, a condition that is polled and an optional action for when it holds. The
    // second argument is the command line.
    runSteps(
        {
            {"one editor window", [&] { return app->editors.size() == 1; }},
            {"the window is mapped", [&] { return windowMapped(); }},
            {"the page's message is answered", [&] { return titleJSON().contains("top"); }},
        },
        {file});
    // Opened before any window existed, handed to the first one.
    EXPECT_EQ(editor()->pendingFiles, std::vector<std::string>{file});
    EXPECT_EQ(titleJSON()["top"], "error:Unknown action");
    // Must equal what the test page sends. Whole and fractional numbers, null and a character
    // outside the 16-bit range show that no kind of value changes on the way there and back.
    const json sent = {{"action", "echo"},
                       {"list", {1, "two", nullptr, 2.5}},
                       {"flag", true},
                       {"text", "caf\u00e9 \U0001F600"}};
    // The steps waited for "top" alone, so the page must have put its other answers into the title
    // by then. A missing member would be null, and turning null into a string throws.
    const std::string echoed = titleJSON()["echo"];
    // Searching backwards from position 0 is a prefix test: 0 when the text starts with "value:",
    // npos otherwise. It guards the substr(6) below, which drops those six characters and leaves
    // the JSON.
    ASSERT_EQ(echoed.rfind("value:", 0), 0u) << echoed;
    EXPECT_EQ(json::parse(echoed.substr(6)), sent);
    EXPECT_EQ(titleJSON()["nothing"], "value:undefined");
    EXPECT_TRUE(editor()->pageReady);
    EXPECT_EQ(editor()->window->title(), "Glyphwick++ Window 1");
}

// The top frame's answer is checked too, which shows that "Invalid request" is tied to the
// sub-frame and is not what every message gets.
TEST_F(Gui, RefusesASubFrame) {
    runSteps({{"both answers", [&] { return editor() && titleJSON().contains("sub"); }}});
    EXPECT_EQ(titleJSON()["sub"], "error:Invalid request");
    EXPECT_EQ(titleJSON()["top"], "error:Unknown action");
}

// Clicks the same link twice, first for a file that exists and then for one that does not. Both
// paths must land in pendingFiles while the view stays on its page.
TEST_F(Gui, OpensALinkedLocalFileInsteadOfNavigating) {
    // The space has to survive the way into a file URL and back to a path.
    const auto note = root / "a note.txt";
    std::ofstream(note) << "hello\n";
    // Plain joining gives the view's URI only while the root's path holds no character that a URL
    // escapes.
    const std::string pageURI = "file://" + (root / "bundle" / "Resources" / "index.html").string();
    // Dumping the URL as JSON gives a quoted and escaped string that is also a JavaScript literal,
    // so no character of the path can end it early.
    const std::string click = "const link = document.getElementById('local');"
                              "link.href = " +
                              json(fileURLFromPath(note.string())).dump() +
                              ";"
                              "link.click();";
    const auto missing = root / "gone.txt";
    // Set by the action of the step for the missing file and read by the last condition. The
    // lambdas capture it by reference, so it has to live outside them.
    gint64 settled = 0;
    const std::string clickMissing = "document.getElementById('local').href = " +
                                     json(fileURLFromPath(missing.string())).dump() +
                                     "; document.getElementById('local').click();";
    runSteps({
        {"the page is ready", [&] { return titleJSON().contains("sub"); },
         [&] {
             // This only starts the script. Without a callback its outcome is dropped, so the next
             // step polls for the effect. The -1 says that the text ends at its null character.
             webkit_web_view_evaluate_javascript(view(), click.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
         }},
        {"the file is queued", [&] { return !editor()->pendingFiles.empty(); }},
        {"the page hears of it", [&] { return titleJSON().value("filesOpened", false); },
         [&] {
             // Clicked only after the page has heard of the first file, which fixes the order of
             // the two paths in pendingFiles.
             webkit_web_view_evaluate_javascript(view(), clickMissing.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
         }},
        {"a missing file is queued too", [&] { return editor()->pendingFiles.size() == 2; },
         [&] { settled = g_get_monotonic_time() + gint64(1e6); }},
        // Past the delay of a recovery from a failed load: the refused loads were none.
        {"a moment later", [&] { return g_get_monotonic_time() > settled; }},
    });
    EXPECT_EQ(editor()->pendingFiles, (std::vector<std::string>{note.string(), missing.string()}));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), pageURI);
    // (The plain test page is blank to the render probes, which may replace it meanwhile.)
    std::ifstream log(root / "recovery.log");
    // If no log was written the stream does not open and the string is empty, which passes the
    // check below.
    const std::string logged{std::istreambuf_iterator<char>(log), {}};
    EXPECT_EQ(logged.find("navigation failed"), std::string::npos) << logged;
}

// The first instance is the App in this process and the second is the real program in a process of
// its own. The first must be up before the second is spawned, or the two would race for the role.
TEST_F(Gui, SecondStartHandsItsFilesToTheFirst) {
    const auto file = (root / "second.txt").string();
    runSteps({
        {"the first window is shown", [&] { return windowMapped() && editor()->pageReady; },
         [&] {
             // The list must end in null. No search of PATH is asked for, so the program has to be
             // given as a path.
             const char* argv[] = {GWPP_APP_PROGRAM, file.c_str(), nullptr};
             GError* error = nullptr;
             // Returns once the child is started, without waiting for its end. The null
             // environment lets the child inherit this one, and so the same display and session
             // bus. A failed assertion leaves only this lambda, not the test.
             ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT,
                                       nullptr, nullptr, nullptr, &error))
                 << (error ? error->message : "");
         }},
        {"the file arrives in the first instance", [&] { return !editor()->pendingFiles.empty(); }},
    });
    EXPECT_EQ(editor()->pendingFiles, std::vector<std::string>{file});
    // The file joined the editor that was there, and no second window was made for it.
    EXPECT_EQ(app->editors.size(), 1u);
}

// The first button inside the window's box of window buttons.
GtkWidget* windowButtonIn(GtkWidget* widget) {
    // The style class is on the parent, not on the button, so a button elsewhere in the window
    // does not match.
    if (GTK_IS_BUTTON(widget) && gtk_widget_get_parent(widget) &&
        gtk_style_context_has_class(gtk_widget_get_style_context(gtk_widget_get_parent(widget)),
                                    "gwpp-window-buttons"))
        return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    // The list is the caller's to free but the widgets in it are not, hence g_list_free without an
    // unref.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = windowButtonIn(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// Gives the text colour for the widget's present state. An opaque colour is written as rgb(r,g,b)
// with parts from 0 to 255, so the test can compare it as text.
std::string colourOf(GtkWidget* widget) {
    GdkRGBA colour;
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    gchar* text = gdk_rgba_to_string(&colour);
    std::string out = text;
    g_free(text);
    return out;
}

// The window buttons sit on the page's title strip, so they take its light or dark colours
// when the desktop's preference changes.
TEST_F(Gui, WindowButtonsFollowTheDesktopsLightOrDarkLook) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
               : nullptr;
    // GSettings aborts the whole process for a schema that is not installed or a key the schema
    // lacks, so both are looked up before g_settings_new. The schema reference is dropped on
    // either path.
    if (!schema || !g_settings_schema_has_key(schema, "color-scheme")) {
        if (schema) g_settings_schema_unref(schema);
        GTEST_SKIP() << "no desktop interface settings here";
    }
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    // Set before the application starts, so the first colour read belongs to a window that began
    // dark.
    g_settings_set_string(settings, "color-scheme", "prefer-dark");
    std::string dark;
    GtkWidget* button = nullptr;
    runSteps({
        {"the window is mapped", [&] { return windowMapped(); },
         [&] {
             button =
                 windowButtonIn(static_cast<gtk::GtkEditorWindow&>(*editor()->window).widget());
             ASSERT_NE(button, nullptr);
             // Read before the preference changes. The new colour arrives later through the main
             // loop, so the next step polls for it.
             dark = colourOf(button);
             g_settings_set_string(settings, "color-scheme", "default");
         }},
        {"the buttons turn dark on the light strip",
         [&] { return colourOf(button) == "rgb(79,66,59)"; }},
    });
    // Reset rather than set, so that no value of the test's stays behind in the settings.
    g_settings_reset(settings, "color-scheme");
    g_object_unref(settings);
    EXPECT_EQ(dark, "rgb(201,184,168)");
}

// WebKit goes on reporting the load of a page whose process ended; the view does not, so a
// recovery asks the dead page (which fails at once) rather than waiting for its load.
TEST_F(Gui, APageKilledWhileLoadingIsNotLoading) {
    // Allows each navigation and answers each message with neither value nor error, so that the
    // killed process is the one event the test records.
    struct Quiet : platform::WebViewDelegate {
        void scriptMessage(platform::WebView&, platform::ScriptMessage,
                           platform::ScriptReply reply) override {
            reply(std::nullopt, std::nullopt);
        }
        bool decideNavigation(platform::WebView&, const platform::NavigationRequest&) override {
            return true;
        }
        void pageFinishedLoading(platform::WebView&) override {}
        void webProcessTerminated(platform::WebView& web) override {
            ended = true;
            // Asked inside the callback, because the view must already know at that moment. A
            // later reading could be false for another reason.
            loadingThen = web.isLoading();
        }
        bool ended = false;
        // Starts as true, so the test can pass only if the callback ran and stored false.
        bool loadingThen = true;
    } delegate;
    // Declared after the delegate and so destroyed before it, since the view calls the delegate.
    // It also has to outlive the lambda that makes it.
    std::unique_ptr<platform::WebView> web;
    runSteps({
        {"the application runs", [&] { return editor() != nullptr; },
         [&] {
             web = application->makeWebView(delegate);
             auto* widget = static_cast<gtk::GtkFileDropWebView&>(*web).widget();
             // Killed as soon as the load is under way, long before it can finish.
             g_signal_connect(widget, "load-changed",
                              G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                                  // Committed comes after the load has started and before it is
                                  // finished, so the process ends in mid-load.
                                  if (event == WEBKIT_LOAD_COMMITTED)
                                      webkit_web_view_terminate_web_process(view);
                              }),
                              nullptr);
             // Called after the signal is connected, so the commit cannot be missed.
             web->loadFile((root / "bundle" / "Resources" / "index.html").string(), "");
         }},
        {"its process has ended", [&] { return delegate.ended; }},
    });
    EXPECT_FALSE(delegate.loadingThen);
    web.reset();
}

} // namespace
} // namespace gwpp

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The result is nonzero when a test fails, and it becomes the exit status that a test runner
    // reads.
    return RUN_ALL_TESTS();
}
