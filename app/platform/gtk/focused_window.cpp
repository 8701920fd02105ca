/*
 * Searches GTK's top-level windows for the active one; null when none is active.
 */
#include "platform/gtk/focused_window.hpp"

namespace gwpp::gtk {

GtkWindow* focusedWindow() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item; item = item->next)
        if (gtk_window_is_active(GTK_WINDOW(item->data))) found = GTK_WINDOW(item->data);
    // Frees the list alone; GTK keeps the windows.
    g_list_free(windows);
    return found;
}

} // namespace gwpp::gtk
