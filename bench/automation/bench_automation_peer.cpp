// The peer: a bare GTK + WebKitGTK program that a WebDriver server can drive. It shows the
// page named on its command line in one window whose web view every session gets; closing the
// view or the window ends it.

#include <cstring>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--automation") != 0) return 2;
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(context, TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1220, 780);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-controlled-by-automation", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    g_signal_connect(
        context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, "bench-peer");
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                                 return static_cast<WebKitWebView*>(view);
                             }),
                             view);
        }),
        view);
    gtk_widget_show_all(window);
    char* uri = g_filename_to_uri(argv[2], nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
