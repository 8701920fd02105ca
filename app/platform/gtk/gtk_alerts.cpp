#include "platform/gtk/gtk_alerts.hpp"

#include "platform/gtk/focused_window.hpp"
#include "platform/gtk/gtk_menus.hpp"

namespace gwpp::gtk {

int GtkAlerts::runModal(const platform::AlertContent& alert) {
    GtkWidget* dialog =
        gtk_message_dialog_new(focusedWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "%s", alert.message.c_str());
    if (!alert.information.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 alert.information.c_str());
    for (std::size_t i = alert.buttons.size(); i-- > 0;)
        gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(), static_cast<int>(i));
    if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    const int answer = runModalDialog(dialog, menus);
    gtk_widget_destroy(dialog);
    if (answer >= 0) return answer;
    return alert.dismissAnswer.value_or(static_cast<int>(alert.buttons.size()) - 1);
}

} // namespace gwpp::gtk
