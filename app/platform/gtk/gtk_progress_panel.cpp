/*
 * Shows a small window with a spinner, a title, a changeable detail line and a cancel button while
 * work runs elsewhere. The constructor builds and presents the window and blocks input, either by
 * making the owner's content insensitive or by a modal grab when there is no owner. The button,
 * Escape and a request to close the window lead to one cancel step, which only tells the caller
 * and leaves the panel open. The panel goes away through close, also run by the destructor, which
 * gives the owner its input back.
 */
#include "platform/gtk/gtk_progress_panel.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace gwpp::gtk {

namespace {

constexpr int panel_width = 340;
constexpr int panel_height = 132;
// The window itself is drawn transparent and only the inner body has a colour, so the body's 16
// pixel corners show as rounded.
constexpr const char* panel_css = R"(
.progress-panel { background-color: transparent; }
.progress-panel-body { background-color: rgb(48, 36, 31); border-radius: 16px; }
.progress-panel-title { color: rgb(242, 230, 212); font-weight: bold; font-size: 15pt; }
.progress-panel-detail { color: rgb(201, 179, 158); font-size: 11pt; }
)";

// The widget pointers are set while the window is open and null after close, and the methods test
// them, so calls that arrive after closing have no effect.
class GtkProgressPanel final : public platform::ProgressPanel {
public:
    GtkProgressPanel(const platform::ProgressPanelContent& content, GtkWindow* owner,
                     std::function<void()> onCancel)
        : onCancel_(std::move(onCancel)) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(window_);
        gtk_window_set_title(window, content.windowTitle.c_str());
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_default_size(window, panel_width, panel_height);
        // A window that cannot be resized takes its size from its size request, so this line keeps
        // it at least 340 by 132; longer text can still make it larger.
        gtk_widget_set_size_request(window_, panel_width, panel_height);
        if (owner) {
            // Modal to its owner, as a sheet is: the owner takes no input, but closing it still
            // reaches the application (GTK's modal grab would swallow that close, which stops
            // the export).
            gtk_window_set_transient_for(window, owner);
            gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
            // The panel keeps a plain pointer to its window, which would dangle if GTK destroyed
            // the window together with the owner.
            gtk_window_set_destroy_with_parent(window, FALSE);
            ownerContent_ = gtk_bin_get_child(GTK_BIN(owner));
            if (ownerContent_) {
                // GTK may free the owner's content while the panel is open. The weak pointer then
                // sets ownerContent_ to null, and close skips it.
                g_object_add_weak_pointer(G_OBJECT(ownerContent_),
                                          reinterpret_cast<gpointer*>(&ownerContent_));
                gtk_widget_set_sensitive(ownerContent_, FALSE);
            }
        } else {
            gtk_window_set_modal(window, TRUE);
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        }
        // Rounded corners need a transparent window where the compositor allows it.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
            gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, panel_css, -1, nullptr);
        // The style sheet applies to the whole screen, so its rules use class names that belong to
        // this panel alone.
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_),
                                                  GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The screen holds its own reference to the provider, so this one can go.
        g_object_unref(css);
        gtk_style_context_add_class(gtk_widget_get_style_context(window_), "progress-panel");

        GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(body), "progress-panel-body");
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_widget_set_margin_start(row, 22);
        gtk_widget_set_margin_end(row, 22);
        gtk_widget_set_margin_top(row, 23);
        // An icon that cannot be loaded gives null, and the row then starts with the spinner.
        if (GdkPixbuf* icon =
                gdk_pixbuf_new_from_file_at_size(content.iconPath.c_str(), 26, 26, nullptr)) {
            gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
            // The image widget keeps its own reference to the pixels.
            g_object_unref(icon);
        }
        GtkWidget* spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(row), spinner, FALSE, FALSE, 0);
        GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
        GtkWidget* title = gtk_label_new(content.title.c_str());
        // Zero aligns the text to the left edge; a label is centred by default.
        gtk_label_set_xalign(GTK_LABEL(title), 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(title), "progress-panel-title");
        detail_ = gtk_label_new(content.detail.c_str());
        gtk_label_set_xalign(GTK_LABEL(detail_), 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(detail_), "progress-panel-detail");
        gtk_box_pack_start(GTK_BOX(texts), title, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(texts), detail_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(body), row, FALSE, FALSE, 0);

        cancel_ = gtk_button_new_with_label(content.cancelLabel.c_str());
        if (GdkPixbuf* icon =
                gdk_pixbuf_new_from_file_at_size(content.cancelIconPath.c_str(), 14, 14, nullptr)) {
            gtk_button_set_image(GTK_BUTTON(cancel_), gtk_image_new_from_pixbuf(icon));
            gtk_button_set_always_show_image(GTK_BUTTON(cancel_), TRUE);
            g_object_unref(icon);
        }
        gtk_widget_set_halign(cancel_, GTK_ALIGN_END);
        gtk_widget_set_valign(cancel_, GTK_ALIGN_END);
        gtk_widget_set_margin_end(cancel_, 18);
        gtk_widget_set_margin_bottom(cancel_, 16);
        // The button gets all the space left below the row, and its end alignment places it in the
        // bottom corner of that space.
        gtk_box_pack_end(GTK_BOX(body), cancel_, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window_), body);

        AtkObject* accessible = gtk_widget_get_accessible(window_);
        if (accessible) atk_object_set_name(accessible, content.accessibilityLabel.c_str());

        g_signal_connect_swapped(cancel_, "clicked",
                                 G_CALLBACK(+[](GtkProgressPanel* self) { self->cancel(); }), this);
        // Connected to the window, so Escape works whichever widget has the focus. Returning TRUE
        // stops the key there; other keys go on to GTK.
        g_signal_connect(
            window_, "key-press-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, GtkProgressPanel* self) -> gboolean {
                if (event->keyval != GDK_KEY_Escape) return FALSE;
                self->cancel();
                return TRUE;
            }),
            this);
        // Returning TRUE keeps GTK from destroying the window, so a close request only asks for a
        // cancel and the pointers stay valid.
        g_signal_connect(window_, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkProgressPanel* self) -> gboolean {
                             self->cancel();
                             return TRUE;
                         }),
                         this);
        gtk_widget_show_all(window_);
        // The focus is set after the widgets are shown, so that Enter or Space presses the cancel
        // button.
        gtk_widget_grab_focus(cancel_);
        gtk_window_present(window);
    }
    ~GtkProgressPanel() override { close(); }

    void setDetail(const std::string& text) override {
        if (detail_) gtk_label_set_text(GTK_LABEL(detail_), text.c_str());
    }
    // Also turns off Escape and the window's close request, because cancel checks the button's
    // sensitivity first.
    void disableCancel() override {
        if (cancel_) gtk_widget_set_sensitive(cancel_, FALSE);
    }
    // May be called repeatedly: each part runs only while its pointer is set. The owner's content
    // is freed for input before the window test, so it is restored in each case.
    void close() override {
        if (ownerContent_) {
            gtk_widget_set_sensitive(ownerContent_, TRUE);
            // Without this GTK would later write null into a field of a panel that may no longer
            // exist.
            g_object_remove_weak_pointer(G_OBJECT(ownerContent_),
                                         reinterpret_cast<gpointer*>(&ownerContent_));
            ownerContent_ = nullptr;
        }
        if (!window_) return;
        GtkWidget* window = window_;
        // Cleared before the destruction, so signals sent while the window goes down find the
        // panel already closed.
        window_ = detail_ = cancel_ = nullptr;
        gtk_widget_destroy(window);
    }

private:
    // Does not close or disable anything itself, so the callback can run again on a second press
    // until the caller disables or closes the panel.
    void cancel() {
        if (window_ && gtk_widget_get_sensitive(cancel_) && onCancel_) onCancel_();
    }

    std::function<void()> onCancel_;
    GtkWidget* window_ = nullptr;
    GtkWidget* detail_ = nullptr;
    GtkWidget* cancel_ = nullptr;
    // Null without an owner, when the owner has no child, or once that child is gone.
    GtkWidget* ownerContent_ = nullptr;
};

} // namespace

std::unique_ptr<platform::ProgressPanel>
showProgressPanel(const platform::ProgressPanelContent& content, GtkWindow* owner,
                  std::function<void()> onCancel) {
    return std::make_unique<GtkProgressPanel>(content, owner, std::move(onCancel));
}

} // namespace gwpp::gtk
