// Text put on the real clipboard comes back byte for byte: a NUL inside it and a large text.

#include "platform/gtk/gtk_clipboard.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>

namespace {

std::string clipboardBytes() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Turns the main loop until the contents arrive. The raw data comes with a length, so a NUL
    // does not cut it short.
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"));
    // Keeps a missing text apart from an empty one, which is also tested.
    if (!data) return "<nothing>";
    int length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    std::string text(reinterpret_cast<const char*>(bytes), std::size_t(length));
    gtk_selection_data_free(data);
    return text;
}

TEST(ClipboardGui, TextComesBackWhole) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    gwpp::gtk::GtkDesktopClipboard clipboard;
    std::string large(10 * 1024 * 1024, 'x');
    // Marks each 4096 bytes with the next letter, 2560 marks in all, so a lost or misplaced piece
    // shows up.
    for (std::size_t i = 0; i < large.size(); i += 4096)
        large[i] = char('a' + i / 4096 % 26);
    // The length 12 counts the NUL between the two words.
    for (const std::string& text : {std::string("before\0after", 12), std::string(), large}) {
        ASSERT_TRUE(clipboard.setText(text));
        const std::string back = clipboardBytes();
        EXPECT_EQ(back.size(), text.size());
        EXPECT_TRUE(back == text) << "the text differs";
    }
}

} // namespace
