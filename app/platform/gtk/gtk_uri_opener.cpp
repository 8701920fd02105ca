/*
 * Reads the scheme of a URI and opens URIs through the desktop.
 */
#include "platform/gtk/gtk_uri_opener.hpp"

#include "platform/gtk/gtk_window.hpp"

#include <gtk/gtk.h>

namespace gwpp::gtk {

// Gives the scheme in lower case, so "MAILTO:someone" yields "mailto" and callers can compare it
// directly. Text that does not parse as a URI gives an empty result.
std::optional<std::string> GtkUriOpener::schemeOf(const std::string& uri) const {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return std::nullopt;
    std::optional<std::string> scheme;
    if (const char* name = g_uri_get_scheme(parsed)) {
        char* lower = g_ascii_strdown(name, -1);
        scheme = lower;
        g_free(lower);
    }
    g_uri_unref(parsed);
    return scheme;
}

// The URI goes to the handler as one argument, unchanged: no shell ever sees it.
bool GtkUriOpener::open(const std::string& uri, platform::Window* parent) {
    GtkWindow* window = nullptr;
    if (auto* editor = dynamic_cast<GtkEditorWindow*>(parent))
        window = GTK_WINDOW(editor->widget());
    GError* error = nullptr;
    // The window may be null, and the handler then starts without a parent. A failure is logged
    // and returned as false.
    const bool opened = gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error);
    if (error) {
        g_warning("Could not open a web link: %s", error->message);
        g_error_free(error);
    }
    return opened;
}

} // namespace gwpp::gtk
