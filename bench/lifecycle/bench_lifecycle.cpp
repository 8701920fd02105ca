// Our side: the real App on the GTK platform, as the program starts it.
// "recovery <resources> <line>": once the restored document's first line `line` is on screen,
// kills the page's web process and prints the milliseconds until the line is back.
// "quit <resources> <windows>": once every window of the restored session has its page and the
// pages' first saves are done, prints the milliseconds (medians of 5) of one native save of the
// whole session and of the quit's own save done without quitting (every page's flush, then the
// layout), then of the whole quit, and of the quit until the main loop has ended (the rest is
// the toolkit's own shutdown).

#include "base/xdg_folders.hpp"
#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/json_file_defaults.hpp"
#include "shell/app.hpp"
#include "text_on_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtk/gtk.h>
#include <vector>

namespace {

using namespace gwpp;

struct Run {
    App* app;
    std::string line;
    std::size_t windows = 0;
    const platform::WebView* killed = nullptr;
    double started = 0;
    double loopEnded = 0;
    double shown = 0; // when every page first showed its documents
    int step = 0;
};

constexpr double settle_ms = 1000;
constexpr std::size_t save_rounds = 5;

WebKitWebView* viewOf(const EditorContext& editor) {
    return WEBKIT_WEB_VIEW(static_cast<gtk::GtkFileDropWebView&>(*editor.web).widget());
}

gboolean recoveryStep(gpointer data) {
    auto* run = static_cast<Run*>(data);
    App& app = *run->app;
    if (app.editors.empty() || !app.editors[0]->pageReady) return G_SOURCE_CONTINUE;
    EditorContext& editor = *app.editors[0];
    if (!run->killed) {
        if (!showsLine(viewOf(editor), run->line)) return G_SOURCE_CONTINUE;
        run->killed = editor.web.get();
        run->started = nowMs();
        webkit_web_view_terminate_web_process(viewOf(editor));
        return G_SOURCE_CONTINUE;
    }
    if (editor.web.get() == run->killed || !showsLine(viewOf(editor), run->line))
        return G_SOURCE_CONTINUE;
    std::printf("%.1f\n", nowMs() - run->started);
    std::fflush(stdout);
    _exit(0);
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void quit(Run* run) {
    g_signal_connect(g_application_get_default(), "shutdown",
                     G_CALLBACK(+[](GApplication*, gpointer data) {
                         static_cast<Run*>(data)->loopEnded = nowMs();
                     }),
                     run);
    run->started = nowMs();
    run->app->application.requestTermination();
}

// The quit's own save, done without quitting: every page's flush, then the layout.
void sessionSaveRound(Run* run, std::vector<double> times) {
    if (times.size() == save_rounds) {
        std::printf("%.1f\n", median(std::move(times)));
        return quit(run);
    }
    const double started = nowMs();
    run->app->saveEverySession([run, times, started](std::optional<std::string> error) mutable {
        if (error) _exit(3);
        times.push_back(nowMs() - started);
        sessionSaveRound(run, std::move(times));
    });
}

// One native save of the whole session, for comparison.
void fullSaveRound(Run* run, std::vector<double> times) {
    if (times.size() == save_rounds) {
        std::printf("%.1f\n", median(std::move(times)));
        return sessionSaveRound(run, {});
    }
    const double started = nowMs();
    run->app->saveSession(nullptr, false,
                          [run, times, started](std::optional<std::string>) mutable {
                              times.push_back(nowMs() - started);
                              fullSaveRound(run, std::move(times));
                          });
}

gboolean quitStep(gpointer data) {
    auto* run = static_cast<Run*>(data);
    App& app = *run->app;
    if (app.editors.size() < run->windows) return G_SOURCE_CONTINUE;
    for (const auto& editor : app.editors) {
        if (!editor->pageReady) return G_SOURCE_CONTINUE;
        // The page has restored its documents once a line of one is on screen.
        webkit_web_view_evaluate_javascript(viewOf(*editor), first_line_script, -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        const char* title = webkit_web_view_get_title(viewOf(*editor));
        if (!title || std::strncmp(title, "line:", 5) != 0 || std::strlen(title) == 5)
            return G_SOURCE_CONTINUE;
    }
    // Each page saves once shortly after its restore; the quit is measured on a settled
    // application, as a user quits it, not on top of those saves.
    if (run->shown == 0) run->shown = nowMs();
    if (nowMs() - run->shown < settle_ms || app.recoveryChain.busy()) return G_SOURCE_CONTINUE;
    fullSaveRound(run, {});
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool recovery = std::strcmp(argv[1], "recovery") == 0;
    gtk::GtkPlatformApplication application(argv[2]);
    platform::JsonFileDefaults defaults(base::configFolder() + "/" + platform::defaults_file_name,
                                        application.mainQueue());
    const auto app = std::make_shared<App>(application, defaults,
                                           base::supportFolder() + "/" + session_file_name);
    application.setDelegate(*app);
    Run run{app.get(), recovery ? argv[3] : "", recovery ? 1 : std::stoul(argv[3])};
    g_timeout_add(5, recovery ? recoveryStep : quitStep, &run);
    char name[] = "glyphwick++";
    char* args[] = {name, nullptr};
    const int status = application.run(1, args);
    if (!recovery) std::printf("%.1f\n%.1f\n", nowMs() - run.started, run.loopEnded - run.started);
    return status;
}
