// The peer: a bare GTK + WebKitGTK program showing the same editor page, whose bridge answers
// the page's session restore with the given session and every other message with null, and
// which reloads the page when its web process ends.
// "recovery <index.html> <session.json> <line>": prints the milliseconds from killing the web
// process until the line is on screen again.

#include "text_on_screen.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtk/gtk.h>
#include <sstream>
#include <unistd.h>

namespace {

std::string session;

gboolean answer(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer) {
    JSCContext* context = jsc_value_get_context(value);
    JSCValue* action = jsc_value_object_get_property(value, "action");
    char* name = jsc_value_to_string(action);
    JSCValue* result = std::strcmp(name, "restore") == 0
                           ? jsc_value_new_string(context, session.c_str())
                           : jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    g_free(name);
    g_object_unref(action);
    return TRUE;
}

struct Run {
    WebKitWebView* view;
    std::string line;
    bool killed = false;
    double started = 0;
};

gboolean step(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (!showsLine(run->view, run->line)) return G_SOURCE_CONTINUE;
    if (!run->killed) {
        run->killed = true;
        run->started = nowMs();
        webkit_web_view_terminate_web_process(run->view);
        return G_SOURCE_CONTINUE;
    }
    std::printf("%.1f\n", nowMs() - run->started);
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "recovery") != 0) return 2;
    std::ifstream in(argv[3]);
    std::stringstream text;
    text << in.rdbuf();
    session = text.str();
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
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason,
                                    gpointer) { webkit_web_view_reload(view); }),
                     nullptr);
    char* uri = g_filename_to_uri(argv[2], nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    Run run{WEBKIT_WEB_VIEW(view), argv[4]};
    g_timeout_add(5, step, &run);
    gtk_main();
    return 0;
}
