// The peer: a bare GTK + WebKitGTK program. "start <page>" quits when the page has loaded;
// "bridge <page>" answers every message at once and prints the page's time for its run.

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

static gboolean answer(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer) {
    JSCValue* result = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool bridge = std::strcmp(argv[1], "bridge") == 0;
    gtk_init(&argc, &argv);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "native",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::native", G_CALLBACK(answer),
                     nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1220, 780);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    if (bridge) {
        g_signal_connect(view, "notify::title",
                         G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                             const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
                             if (title && std::strncmp(title, "done:", 5) == 0) {
                                 std::printf("%s\n", title + 5);
                                 gtk_main_quit();
                             }
                         }),
                         nullptr);
    } else {
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED) reportLoadedAndExit();
                         }),
                         nullptr);
    }
    char* uri = g_filename_to_uri(argv[2], nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
