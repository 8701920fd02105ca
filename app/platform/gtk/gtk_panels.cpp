#include "platform/gtk/gtk_panels.hpp"

#include "platform/gtk/focused_window.hpp"
#include "platform/gtk/gtk_menus.hpp"

namespace gwpp::gtk {

static GtkWidget* chooser(GtkFileChooserAction action, const char* title, const char* accept) {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title, focusedWindow(), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    accept, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    return dialog;
}

static void offerJsonOnly(GtkWidget* dialog) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "JSON");
    gtk_file_filter_add_mime_type(filter, "application/json");
    gtk_file_filter_add_pattern(filter, "*.json");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
}

static void offerFilters(GtkWidget* dialog, const std::vector<platform::FileFilter>& filters) {
    for (const auto& choice : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, choice.name.c_str());
        for (const auto& type : choice.mimeTypes)
            gtk_file_filter_add_mime_type(filter, type.c_str());
        for (const auto& pattern : choice.patterns)
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
}

static const char* titleOr(const std::string& title, const char* fallback) {
    return title.empty() ? fallback : title.c_str();
}

std::optional<std::vector<std::string>>
GtkPanels::runOpen(const platform::OpenPanelOptions& options) {
    GtkWidget* dialog = chooser(
        options.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        titleOr(options.title, "Open"), titleOr(options.acceptLabel, "_Open"));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multipleSelection);
    if (options.jsonOnly) offerJsonOnly(dialog);
    if (!options.message.empty()) {
        // Plain text: the label comes from the page.
        GtkWidget* message = gtk_label_new(options.message.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
        gtk_label_set_xalign(GTK_LABEL(message), 0);
        gtk_widget_show(message);
        gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), message);
    }
    std::optional<std::vector<std::string>> chosen;
    if (runModalDialog(dialog, menus) == GTK_RESPONSE_ACCEPT) {
        chosen.emplace();
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = names; item; item = item->next) {
            chosen->emplace_back(static_cast<const char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(names);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

std::optional<std::string> GtkPanels::runSave(const platform::SavePanelOptions& options) {
    GtkWidget* dialog =
        chooser(GTK_FILE_CHOOSER_ACTION_SAVE, titleOr(options.title, "Save"), "_Save");
    if (options.jsonOnly) offerJsonOnly(dialog);
    offerFilters(dialog, options.filters);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.suggestedName.c_str());
    std::optional<std::string> chosen;
    if (runModalDialog(dialog, menus) == GTK_RESPONSE_ACCEPT)
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    gtk_widget_destroy(dialog);
    return chosen;
}

} // namespace gwpp::gtk
