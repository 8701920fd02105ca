// Our side: the real App on the GTK platform, started as the program starts it.
// "start <resources>" quits when the editor page has loaded; "bridge <resources>" serves the
// page's messages through the dispatcher (checks, routing, reply) and prints the page's time.

#include "base/xdg_folders.hpp"
#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/json_file_defaults.hpp"
#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

// Milliseconds since the harness started this process (GWPP_BENCH_T0, ns of CLOCK_REALTIME);
// printed at page load, after which the process ends at once: teardown is not start-up.
static void reportLoadedAndExit() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const char* start = g_getenv("GWPP_BENCH_T0");
    const double t0 = start ? std::strtod(start, nullptr) : 0;
    std::printf("%.1f\n", ((double)now.tv_sec * 1e9 + (double)now.tv_nsec - t0) / 1e6);
    std::fflush(stdout);
    _exit(0);
}

namespace {

const gint64 process_start = g_get_monotonic_time();

// With GWPP_BENCH_TRACE set, tells on stderr when each step of the start was reached.
void mark(const char* what) {
    if (g_getenv("GWPP_BENCH_TRACE"))
        std::fprintf(stderr, "%s %.1f ms\n", what, (g_get_monotonic_time() - process_start) / 1e3);
}

bool echo(gwpp::App&, gwpp::EditorContext&, const nlohmann::json&, const gwpp::PageReply& reply) {
    reply.value(true);
    return true;
}

constexpr gwpp::Route bench_routes[] = {{"echo", echo}};

} // namespace

int main(int argc, char** argv) {
    using namespace gwpp;
    if (argc != 3) return 2;
    const bool bridge = std::strcmp(argv[1], "bridge") == 0;
    gtk::GtkPlatformApplication application(argv[2]);
    platform::JsonFileDefaults defaults(base::configFolder() + "/" + platform::defaults_file_name,
                                        application.mainQueue());
    std::span<const Route> routes = bench_routes;
    const auto app = std::make_shared<App>(application, defaults,
                                           base::supportFolder() + "/" + session_file_name,
                                           bridge ? routes : bridgeRoutes());
    application.setDelegate(*app);
    // Watch for the first editor's web view, then for its page.
    g_timeout_add(
        1,
        +[](gpointer data) -> gboolean {
            auto* app = static_cast<App*>(data);
            if (app->editors.empty()) return G_SOURCE_CONTINUE;
            mark("editor window");
            auto* view = static_cast<gtk::GtkFileDropWebView&>(*app->editors[0]->web).widget();
            g_signal_connect(view, "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                                 if (event == WEBKIT_LOAD_STARTED) mark("load started");
                                 if (event == WEBKIT_LOAD_FINISHED) mark("load finished");
                                 if (event == WEBKIT_LOAD_FINISHED &&
                                     !g_getenv("GWPP_BENCH_BRIDGE"))
                                     reportLoadedAndExit();
                             }),
                             app);
            g_signal_connect(
                view, "notify::title", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer app) {
                    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
                    if (title && std::strncmp(title, "done:", 5) == 0) {
                        std::printf("%s\n", title + 5);
                        static_cast<App*>(app)->application.terminate();
                    }
                }),
                app);
            return G_SOURCE_REMOVE;
        },
        app.get());
    if (bridge) g_setenv("GWPP_BENCH_BRIDGE", "1", TRUE);
    char name[] = "glyphwick++";
    char* args[] = {name, nullptr};
    return application.run(1, args);
}
