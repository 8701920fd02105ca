/*
 * Offers text or a set of typed forms on the desktop clipboard and reads back what is there.
 * Offering is lazy: the bytes are copied to the heap and handed to GTK, whose answer callback
 * supplies them when someone pastes and whose release callback deletes them when the content is
 * replaced. Reading goes through GTK's wait functions, which run the main loop until the owner
 * replies, so other events can be handled during a call.
 */
#include "platform/gtk/gtk_clipboard.hpp"

#include <climits>
#include <gtk/gtk.h>
#include <string>

namespace gwpp::gtk {

namespace {

std::string atomName(GdkAtom atom) {
    // The name is a fresh allocation that the caller frees.
    char* name = gdk_atom_name(atom);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// gtk_clipboard_set_text keeps its copy as a C string, which a NUL would cut short: the UTF-8
// targets are answered with every byte instead; the others through GTK's text conversion.
void answerText(GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) {
    const auto& text = *static_cast<std::string*>(owned);
    const GdkAtom target = gtk_selection_data_get_target(selection);
    const std::string targetName = atomName(target);
    // The 8 below is the unit size in bits, so the data goes out as plain bytes. Both names stand
    // for UTF-8, so text needs no conversion for them.
    if (targetName == "UTF8_STRING" || targetName == "text/plain;charset=utf-8")
        gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(text.data()),
                               int(text.size()));
    else
        gtk_selection_data_set_text(selection, text.c_str(), int(text.size()));
}

// The other end of the `new` in setText: GTK calls this once the text is no longer on offer.
void releaseText(GtkClipboard*, gpointer owned) {
    delete static_cast<std::string*>(owned);
}

using Forms = std::vector<platform::ClipboardData>;

// The target's info is the index of its form.
void answerForm(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer owned) {
    const auto& forms = *static_cast<Forms*>(owned);
    // Keeps an index outside the list from being read; the request then goes without data.
    if (info >= forms.size()) return;
    const auto& bytes = forms[info].bytes;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), int(bytes.size()));
}

void releaseForms(GtkClipboard*, gpointer owned) {
    delete static_cast<Forms*>(owned);
}

GtkClipboard* desktopClipboard() {
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

} // namespace

// can-store hands the text to the clipboard manager, so it stays after we quit.
bool GtkDesktopClipboard::setText(std::string_view text) {
    GtkClipboard* clipboard = desktopClipboard();
    // GTK takes lengths as int, so a larger text is refused before anything on the clipboard is
    // touched.
    if (!clipboard || text.size() > std::size_t(INT_MAX)) return false;
    gtk_clipboard_clear(clipboard);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // Adds the text formats GTK knows. They share the info value 0, since answerText goes by the
    // target's name and not by its number.
    gtk_target_list_add_text_targets(list, 0);
    int count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    auto* owned = new std::string(text);
    const bool taken = gtk_clipboard_set_with_data(clipboard, targets, guint(count), answerText,
                                                   releaseText, owned);
    // GTK has made its own list of the targets by now, so the table and the list can go whether or
    // not the call succeeded.
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
    if (!taken) {
        // After a refusal GTK ignores both callbacks, so releaseText will not run and the copy is
        // deleted here.
        delete owned;
        return false;
    }
    // A null list with count 0 means that every offered target may be stored.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return true;
}

std::optional<std::string> GtkDesktopClipboard::text() {
    GtkClipboard* clipboard = desktopClipboard();
    if (!clipboard) return std::nullopt;
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    // Null means there is no text to be had, which callers can tell from an empty string.
    if (!text) return std::nullopt;
    std::string copy = text;
    g_free(text);
    return copy;
}

std::vector<std::string> GtkDesktopClipboard::types() {
    std::vector<std::string> names;
    GtkClipboard* clipboard = desktopClipboard();
    GdkAtom* targets = nullptr;
    int count = 0;
    // No clipboard and no targets look the same to the caller: an empty list.
    if (!clipboard || !gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) return names;
    for (int i = 0; i < count; ++i)
        names.push_back(atomName(targets[i]));
    g_free(targets);
    return names;
}

std::optional<std::string> GtkDesktopClipboard::data(const std::string& type) {
    GtkClipboard* clipboard = desktopClipboard();
    if (!clipboard) return std::nullopt;
    GtkSelectionData* selection =
        gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(type.c_str(), FALSE));
    if (!selection) return std::nullopt;
    int length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
    std::optional<std::string> copy;
    // A failed transfer has a negative length and gives no value, while a present but empty one
    // gives an empty string. Copying by length also keeps NUL bytes inside binary data.
    if (bytes && length >= 0)
        copy.emplace(reinterpret_cast<const char*>(bytes), std::size_t(length));
    gtk_selection_data_free(selection);
    return copy;
}

bool GtkDesktopClipboard::write(std::vector<platform::ClipboardData> representations) {
    GtkClipboard* clipboard = desktopClipboard();
    if (!clipboard || representations.empty()) return false;
    // Checked for all forms up front, so the clipboard is replaced by the whole set or left as it
    // was.
    for (const auto& form : representations)
        if (form.bytes.size() > std::size_t(INT_MAX)) return false;
    std::vector<GtkTargetEntry> targets;
    // The index becomes the target's info. With text/html first and text/plain second, a request
    // for text/plain reaches answerForm with info 1 and gets forms[1].
    for (std::size_t i = 0; i < representations.size(); ++i)
        targets.push_back({const_cast<gchar*>(representations[i].type.c_str()), 0, guint(i)});
    auto* owned = new Forms(std::move(representations));
    // The entries point into `owned`'s strings, which a move of the vector keeps in place.
    const bool taken = gtk_clipboard_set_with_data(clipboard, targets.data(), guint(targets.size()),
                                                   answerForm, releaseForms, owned);
    if (!taken) {
        // As in setText, GTK does not call the release function after a refusal.
        delete owned;
        return false;
    }
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return true;
}

} // namespace gwpp::gtk
