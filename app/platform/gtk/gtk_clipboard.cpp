#include "platform/gtk/gtk_clipboard.hpp"

#include <climits>
#include <gtk/gtk.h>
#include <string>

namespace gwpp::gtk {

namespace {

// gtk_clipboard_set_text keeps its copy as a C string, which a NUL would cut short: the UTF-8
// targets are answered with every byte instead; the others through GTK's text conversion.
void answer(GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) {
    const auto& text = *static_cast<std::string*>(owned);
    const GdkAtom target = gtk_selection_data_get_target(selection);
    char* name = gdk_atom_name(target);
    const std::string targetName = name ? name : "";
    g_free(name);
    if (targetName == "UTF8_STRING" || targetName == "text/plain;charset=utf-8")
        gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(text.data()),
                               int(text.size()));
    else
        gtk_selection_data_set_text(selection, text.c_str(), int(text.size()));
}

void release(GtkClipboard*, gpointer owned) {
    delete static_cast<std::string*>(owned);
}

} // namespace

// can-store hands the text to the clipboard manager, so it stays after we quit.
bool GtkTextClipboard::setText(std::string_view text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard || text.size() > std::size_t(INT_MAX)) return false;
    gtk_clipboard_clear(clipboard);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    int count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    auto* owned = new std::string(text);
    const bool taken =
        gtk_clipboard_set_with_data(clipboard, targets, guint(count), answer, release, owned);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
    if (!taken) {
        delete owned;
        return false;
    }
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return true;
}

} // namespace gwpp::gtk
