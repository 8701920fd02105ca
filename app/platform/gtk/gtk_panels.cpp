/*
 * Builds GTK file choosers from the platform's option structs and turns the user's answer into
 * file paths. Open and save both start from one helper that makes a modal dialog with cancel and
 * accept buttons. The blocking calls hand the dialog to runModalDialog, read the paths while it
 * still exists, then destroy it. The non-blocking save wraps the same save dialog in an object
 * that owns it, listens for its response and passes the path to a completion. An empty optional
 * means that no file was chosen. Progress panels are passed on with the owner's GTK window.
 */
#include "platform/gtk/gtk_panels.hpp"

#include "platform/gtk/focused_window.hpp"
#include "platform/gtk/gtk_menus.hpp"
#include "platform/gtk/gtk_progress_panel.hpp"
#include "platform/gtk/gtk_window.hpp"

#include <string>

namespace gwpp::gtk {

// Returns a dialog that has not been shown and that the caller must destroy or hand to an owner.
// An accept label of "Export" becomes "_Export", while "_Save" already holds an underscore and is
// kept. The parent is the focused window, which a caller may replace afterwards.
static GtkWidget* chooser(GtkFileChooserAction action, const char* title, const char* accept) {
    // The accept button answers Alt and its first letter, as "_Open" and "_Save" do.
    const std::string label = std::string(accept).find('_') == std::string::npos
                                  ? "_" + std::string(accept)
                                  : std::string(accept);
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title, focusedWindow(), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Lets Enter give the accept response.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Limits the choice to local files, because the callers read back file system paths and not
    // URIs.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    return dialog;
}

// A file passes the filter when either the type or the name pattern fits, so a .json file of
// unknown type is still listed. The chooser takes over the new filter, so it is not released here.
static void offerJsonOnly(GtkWidget* dialog) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "JSON");
    gtk_file_filter_add_mime_type(filter, "application/json");
    gtk_file_filter_add_pattern(filter, "*.json");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
}

// Each choice becomes one entry in the dialog's filter list, in the given order. Within a choice
// one fitting type or pattern is enough. An empty list adds no filter, and the dialog then shows
// every file.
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

// Gives null for a null window and for a window of another class, so callers must handle having no
// GTK parent.
static GtkWindow* gtkWindowOf(platform::Window* window) {
    auto* editor = dynamic_cast<GtkEditorWindow*>(window);
    return editor ? GTK_WINDOW(editor->widget()) : nullptr;
}

// The result points into the title when it is not empty, so that string has to outlive the use of
// the pointer.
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
        // Plain text: the message may hold characters that mean something to markup.
        GtkWidget* label = gtk_label_new(options.message.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_widget_set_margin_top(label, 6);
        gtk_widget_set_margin_bottom(label, 6);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, FALSE,
                           FALSE, 0);
        // Packing appends the label below the file list; moving it to position 0 puts the message
        // above the list.
        gtk_box_reorder_child(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, 0);
        gtk_widget_show(label);
    }
    if (!options.startFolder.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.startFolder.c_str());
    gtk_file_chooser_set_show_hidden(GTK_FILE_CHOOSER(dialog), options.showHidden);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), options.canCreateFolders);
    std::optional<std::vector<std::string>> chosen;
    // A response other than accept, closing the dialog included, leaves the result empty, which
    // differs from an accepted list that holds no names.
    if (runModalDialog(dialog, menus) == GTK_RESPONSE_ACCEPT) {
        chosen.emplace();
        // The caller owns both the list and its strings: each name is copied and freed in the
        // loop, then the list nodes are freed.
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

static GtkWidget* saveChooser(const platform::SavePanelOptions& options) {
    GtkWidget* dialog = chooser(GTK_FILE_CHOOSER_ACTION_SAVE, titleOr(options.title, "Save"),
                                titleOr(options.acceptLabel, "_Save"));
    if (options.jsonOnly) offerJsonOnly(dialog);
    offerFilters(dialog, options.filters);
    // Asks before an existing file is replaced, so an accept response already includes the user's
    // consent.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!options.folder.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.folder.c_str());
    // Sets only the text of the name field; the suggested file does not have to exist.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.suggestedName.c_str());
    return dialog;
}

std::optional<std::string> GtkPanels::runSave(const platform::SavePanelOptions& options) {
    GtkWidget* dialog = saveChooser(options);
    std::optional<std::string> chosen;
    // An accepted dialog without a local file name gives a null pointer here, and the result stays
    // empty as if cancelled.
    if (runModalDialog(dialog, menus) == GTK_RESPONSE_ACCEPT)
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    gtk_widget_destroy(dialog);
    return chosen;
}

namespace {

// A save dialog shown without a nested loop; its response runs the completion once.
class OpenSaveDialog final : public platform::OpenedPanel {
public:
    // Takes over the dialog. The signal passes a plain pointer to this object, which stays valid
    // because the destructor destroys a dialog that is still open.
    OpenSaveDialog(GtkWidget* dialog, platform::SaveCompletion done)
        : dialog_(dialog), done_(std::move(done)) {
        g_signal_connect(dialog_, "response",
                         G_CALLBACK(+[](GtkDialog*, gint response, OpenSaveDialog* self) {
                             self->respond(response);
                         }),
                         this);
    }
    // Releasing the panel before a response closes the dialog without running the completion.
    ~OpenSaveDialog() override {
        if (dialog_) gtk_widget_destroy(dialog_);
    }
    // Goes through the response signal, so the completion runs with an empty result. After a
    // response the dialog pointer is null and this does nothing.
    void cancel() override {
        if (dialog_) gtk_dialog_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
    }

private:
    void respond(gint response) {
        if (!dialog_) return;
        std::optional<std::string> chosen;
        if (response == GTK_RESPONSE_ACCEPT)
            if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog_))) {
                chosen = name;
                g_free(name);
            }
        GtkWidget* dialog = dialog_;
        // Cleared before the dialog is destroyed, so a further response, a cancel or the
        // destructor finds nothing left to do.
        dialog_ = nullptr;
        gtk_widget_destroy(dialog);
        // Last: the completion may release this object.
        auto done = std::move(done_);
        // The completion was moved to a local variable, so it stays alive during the call even
        // when the call destroys this object.
        done(std::move(chosen));
    }

    GtkWidget* dialog_;
    platform::SaveCompletion done_;
};

} // namespace

std::shared_ptr<platform::OpenedPanel>
GtkPanels::beginSave(const platform::SavePanelOptions& options, platform::Window* owner,
                     platform::SaveCompletion done) {
    GtkWidget* dialog = saveChooser(options);
    // Replaces the focused window set as parent by chooser; without a GTK owner the focused window
    // stays the parent.
    if (GtkWindow* parent = gtkWindowOf(owner))
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // The caller must keep the returned pointer for as long as the dialog should stay open, since
    // the panel owns the dialog.
    auto panel = std::make_shared<OpenSaveDialog>(dialog, std::move(done));
    gtk_widget_show(dialog);
    return panel;
}

std::unique_ptr<platform::ProgressPanel>
GtkPanels::showProgress(const platform::ProgressPanelContent& content, platform::Window* owner,
                        std::function<void()> onCancel) {
    return showProgressPanel(content, gtkWindowOf(owner), std::move(onCancel));
}

} // namespace gwpp::gtk
