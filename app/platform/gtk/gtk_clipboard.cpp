#include "platform/gtk/gtk_clipboard.hpp"

#include <climits>
#include <gtk/gtk.h>

namespace gwpp::gtk {

// The byte length is passed, so a NUL inside the text does not cut it short; can-store hands
// the text to the clipboard manager, so it stays after we quit.
bool GtkTextClipboard::setText(std::string_view text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard || text.size() > std::size_t(INT_MAX)) return false;
    gtk_clipboard_clear(clipboard);
    gtk_clipboard_set_text(clipboard, text.data(), int(text.size()));
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return true;
}

} // namespace gwpp::gtk
