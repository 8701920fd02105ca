/*
 * Builds a message dialog, runs it modally and answers with the index of the chosen button.
 * Response ids are those indexes, which keeps them apart from GTK's own negative ids.
 */
#include "platform/gtk/gtk_alerts.hpp"

#include "platform/gtk/focused_window.hpp"
#include "platform/gtk/gtk_menus.hpp"

namespace gwpp::gtk {

namespace {

// A picture that does not load leaves the button as it was.
void setButtonIcon(GtkWidget* button, const std::string& path) {
    if (path.empty()) return;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size(path.c_str(), 16, 16, nullptr);
    if (!picture) return;
    gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_pixbuf(picture));
    gtk_button_set_image_position(GTK_BUTTON(button), GTK_POS_LEFT);
    gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
    // The image widget holds its own reference to the picture.
    g_object_unref(picture);
}

} // namespace

int GtkAlerts::runModal(const platform::AlertContent& alert) {
    GtkWidget* dialog =
        gtk_message_dialog_new(focusedWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "%s", alert.message.c_str());
    if (!alert.information.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 alert.information.c_str());
    // Added last to first, since GTK places each new button after the earlier ones: the first
    // button ends up at the far end, still with response 0.
    for (std::size_t i = alert.buttons.size(); i-- > 0;) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(),
                                                  static_cast<int>(i));
        if (i < alert.buttonIcons.size()) setButtonIcon(button, alert.buttonIcons[i]);
    }
    if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    const int answer = runModalDialog(dialog, menus);
    gtk_widget_destroy(dialog);
    // Closing the dialog gives a negative response. With three buttons and no dismissAnswer, that
    // counts as 2, the last button.
    if (answer >= 0) return answer;
    return alert.dismissAnswer.value_or(static_cast<int>(alert.buttons.size()) - 1);
}

} // namespace gwpp::gtk
