/*
 * Builds a small GTK window with a heading, a hint, a title entry, a note area, a status line and
 * two buttons, and hides it behind the platform::CaptureView interface. User actions flow outward:
 * GTK signals end in calls on the delegate, which decides what keeping or closing means, since the
 * view itself neither saves nor hides anything in response. Content flows inward through the
 * setters, and quiet_ keeps those writes from coming back as edits. The window is built hidden and
 * appears with present. Frame changes are compared with lastFrame_, so repeated window events
 * reach the delegate once.
 */
#include "platform/gtk/gtk_capture_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace gwpp::gtk {

namespace {

// The default size serves the first layout. The minimum serves twice, as a hint to the window
// manager and as a clamp in setFrame, so change it here and not at either use.
constexpr int panel_width = 520;
constexpr int panel_height = 420;
constexpr int panel_min_width = 380;
constexpr int panel_min_height = 300;
constexpr int icon_size = 16;

// The panel's colours; the scroller's slot and knob are gradients across its thickness.
constexpr const char* panel_css = R"(
window.quick-capture { background-color: rgb(33, 26, 23); }
.quick-capture-heading { color: rgb(242, 230, 212); font-size: 20pt; font-weight: 600; }
.quick-capture-hint, .quick-capture-status { color: rgba(242, 230, 212, 0.55); }
.quick-capture-hint { font-size: 12pt; }
.quick-capture-status { font-size: 11pt; }
entry.quick-capture-title {
  font-size: 14pt;
  font-weight: 500;
  min-height: 28px;
  color: rgb(242, 230, 212);
  background-color: rgb(48, 38, 33);
  background-image: none;
  border-color: rgb(84, 66, 56);
}
.quick-capture-note { border-radius: 9px; background-color: rgb(242, 230, 204); }
.quick-capture-note text, .quick-capture-note textview {
  background-color: rgb(242, 230, 204);
  color: rgb(56, 38, 31);
  caret-color: rgb(117, 46, 59);
  font-family: monospace;
  font-size: 13pt;
}
.quick-capture-note scrollbar { background-color: transparent; border: none; }
.quick-capture-note scrollbar trough {
  min-width: 13px;
  border-radius: 6px;
  background-image: linear-gradient(to right, rgb(178, 154, 127) 0%, rgb(219, 203, 182) 34%,
                                    rgb(219, 203, 182) 79%, rgb(239, 226, 205) 100%);
}
.quick-capture-note scrollbar slider {
  min-width: 13px;
  min-height: 24px;
  margin: 2px 0;
  border: none;
  border-radius: 6px;
  background-image: linear-gradient(to right, rgb(73, 34, 36) 0%, rgb(229, 180, 129) 23%,
                                    rgb(166, 93, 81) 39%, rgb(110, 51, 59) 72%, rgb(73, 35, 43) 100%);
  box-shadow: inset 0 1px rgba(255, 223, 184, 0.38), inset 0 -1px rgba(20, 10, 11, 0.62);
}
.quick-capture-note scrollbar slider:active {
  background-image: linear-gradient(rgba(0, 0, 0, 0.18), rgba(0, 0, 0, 0.18)),
                    linear-gradient(to right, rgb(73, 34, 36) 0%, rgb(229, 180, 129) 23%,
                                    rgb(166, 93, 81) 39%, rgb(110, 51, 59) 72%, rgb(73, 35, 43) 100%);
}
)";

// Ties a widget to the selectors in panel_css; a class name that differs from the one there leaves
// the widget in the theme's look.
void addClass(GtkWidget* widget, const char* name) {
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

// Gives screen readers a name for widgets that show no label of their own: the two inputs and the
// picture-only close button.
void setAccessibleName(GtkWidget* widget, const std::string& name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name.c_str());
}

// A button with a picture from the bundle when it loads, else the theme's icon.
GtkWidget* iconButton(const std::string& label, const std::string& iconPath,
                      const char* themeIcon) {
    // An empty label must give a button with no label child at all, so that the picture stands
    // alone.
    GtkWidget* button = label.empty() ? gtk_button_new() : gtk_button_new_with_label(label.c_str());
    GtkWidget* image = nullptr;
    // The null error argument means a missing or unreadable picture just yields null, and the
    // theme icon below takes over.
    if (!iconPath.empty())
        if (GdkPixbuf* icon =
                gdk_pixbuf_new_from_file_at_size(iconPath.c_str(), icon_size, icon_size, nullptr)) {
            image = gtk_image_new_from_pixbuf(icon);
            // The image holds its own reference to the pixbuf, so the one from loading is dropped
            // here.
            g_object_unref(icon);
        }
    if (!image && themeIcon) image = gtk_image_new_from_icon_name(themeIcon, GTK_ICON_SIZE_BUTTON);
    if (image) {
        gtk_button_set_image(GTK_BUTTON(button), image);
        // Without this, GTK's button-images setting may hide the picture on a button that also has
        // a label.
        gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
        gtk_button_set_image_position(GTK_BUTTON(button), GTK_POS_LEFT);
    }
    // The button is returned with a floating reference; the box it is packed into becomes its
    // owner.
    return button;
}

// Asked at run time because one build can contain both the X11 and the Wayland backend, and the
// display in use is known only once the program runs.
bool onX11(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget));
#else
    (void)widget;
    return false;
#endif
}

// Owns the window; the other widget pointers are borrowed from its widget tree. Signal handlers
// carry a raw pointer to this object, so it must stay at one address and cut them off when it
// ends.
class GtkCaptureView final : public platform::CaptureView {
public:
    GtkCaptureView(const platform::CaptureViewContent& content,
                   platform::CaptureViewDelegate& delegate)
        : delegate_(delegate) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // GTK holds its own reference to a toplevel window and drops it on destroy. This extra one
        // keeps window_ valid until the destructor has finished with it.
        g_object_ref_sink(window_);
        GtkWindow* window = GTK_WINDOW(window_);
        gtk_window_set_title(window, content.windowTitle.c_str());
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_default_size(window, panel_width, panel_height);
        GdkGeometry limits{};
        limits.min_width = panel_min_width;
        limits.min_height = panel_min_height;
        // Only the minimum size is announced, as GDK_HINT_MIN_SIZE says; the other fields of
        // limits are ignored.
        gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
        if (onX11(window_)) gtk_window_set_keep_above(window, TRUE);
        GtkCssProvider* css = gtk_css_provider_new();
        // A length of -1 tells GTK that the string ends at its NUL.
        gtk_css_provider_load_from_data(css, panel_css, -1, nullptr);
        // The provider applies to the whole screen and so to every window of the program there.
        // The selectors in panel_css therefore all start from a quick-capture class, and new rules
        // must do the same to leave other windows alone. The screen holds its own reference, which
        // allows the unref below.
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_),
                                                  GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        addClass(window_, "quick-capture");

        GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_margin_start(body, 20);
        gtk_widget_set_margin_end(body, 20);
        gtk_widget_set_margin_top(body, 18);
        gtk_widget_set_margin_bottom(body, 16);

        GtkWidget* heading = gtk_label_new(content.heading.c_str());
        gtk_label_set_xalign(GTK_LABEL(heading), 0);
        addClass(heading, "quick-capture-heading");
        GtkWidget* hint = gtk_label_new(content.hint.c_str());
        gtk_label_set_xalign(GTK_LABEL(hint), 0);
        gtk_widget_set_margin_top(hint, 5);
        addClass(hint, "quick-capture-hint");

        title_ = gtk_entry_new();
        gtk_entry_set_placeholder_text(GTK_ENTRY(title_), content.titlePlaceholder.c_str());
        gtk_widget_set_margin_top(title_, 16);
        addClass(title_, "quick-capture-title");
        setAccessibleName(title_, content.titleAccessibilityLabel);

        text_ = gtk_text_view_new();
        // Lines break between words, and inside a word that is longer than a line. The scroller
        // below depends on this, as it offers no horizontal scrolling.
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_monospace(GTK_TEXT_VIEW(text_), TRUE);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text_), 12);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text_), 12);
        gtk_text_view_set_top_margin(GTK_TEXT_VIEW(text_), 12);
        gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(text_), 12);
        setAccessibleName(text_, content.textAccessibilityLabel);
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                       GTK_POLICY_AUTOMATIC);
        // A scroller always drawn, not one that appears over the text.
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
        gtk_container_add(GTK_CONTAINER(scroller), text_);
        gtk_widget_set_margin_top(scroller, 10);
        gtk_widget_set_margin_bottom(scroller, 14);
        gtk_widget_set_vexpand(scroller, TRUE);
        addClass(scroller, "quick-capture-note");

        status_ = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(status_), 0);
        gtk_label_set_line_wrap(GTK_LABEL(status_), TRUE);
        // A width of 80 with a height of -1 sets a lower bound for the width and leaves the height
        // to the wrapped text, so a long status grows downwards when the panel is narrow.
        gtk_widget_set_size_request(status_, 80, -1);
        gtk_widget_set_hexpand(status_, TRUE);
        addClass(status_, "quick-capture-status");

        // The close button has a picture and no label, so its wording goes to the tooltip and the
        // accessible name instead.
        GtkWidget* close = iconButton("", content.closeIconPath, "window-close-symbolic");
        gtk_widget_set_tooltip_text(close, content.closeLabel.c_str());
        setAccessibleName(close, content.closeLabel);
        keep_ = iconButton(content.keepLabel, content.keepIconPath, "document-new-symbolic");
        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_pack_start(GTK_BOX(buttons), close, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(buttons), keep_, FALSE, FALSE, 0);
        gtk_widget_set_valign(buttons, GTK_ALIGN_CENTER);
        GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_box_pack_start(GTK_BOX(bottom), status_, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(bottom), buttons, FALSE, FALSE, 0);

        // Packed from top to bottom in this order. Only the scroller is given expand and fill, so
        // extra height goes to the note while the other parts keep their natural height.
        for (GtkWidget* part : {heading, hint, title_, scroller, bottom})
            gtk_box_pack_start(GTK_BOX(body), part, part == scroller, part == scroller, 0);
        gtk_container_add(GTK_CONTAINER(window_), body);
        // Shows the children but not the window, which stays hidden until present. A new child
        // must be added before this line or shown by itself.
        gtk_widget_show_all(body);

        // The swapped form passes `this` as the first argument, and the plus sign turns the lambda
        // into the plain function pointer that G_CALLBACK needs.
        g_signal_connect_swapped(title_, "changed",
                                 G_CALLBACK(+[](GtkCaptureView* self) { self->edited(); }), this);
        // The text view emits no change signal of its own; its buffer does. Replacing the buffer
        // would lose this connection.
        g_signal_connect_swapped(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_)), "changed",
                                 G_CALLBACK(+[](GtkCaptureView* self) { self->edited(); }), this);
        g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](GtkCaptureView* self) {
                                     self->delegate_.captureCloseRequested();
                                 }),
                                 this);
        g_signal_connect_swapped(keep_, "clicked", G_CALLBACK(+[](GtkCaptureView* self) {
                                     self->delegate_.captureKeepRequested();
                                 }),
                                 this);
        // Returning TRUE stops GTK's default answer, which is to destroy the window and leave
        // window_ and its children unusable. Closing by the title bar thus becomes a request like
        // the close button and Escape.
        g_signal_connect(window_, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkCaptureView* self) -> gboolean {
                             self->delegate_.captureCloseRequested();
                             return TRUE;
                         }),
                         this);
        // Connected on the window, this runs before the key is passed on to the focused widget, so
        // Ctrl+Enter is caught before the note can turn it into a newline.
        g_signal_connect(
            window_, "key-press-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, GtkCaptureView* self) -> gboolean {
                return self->keyPressed(*event);
            }),
            this);
        g_signal_connect(window_, "configure-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkCaptureView* self) -> gboolean {
                             self->configured();
                             // FALSE lets GTK go on with its own handling of the new size.
                             return FALSE;
                         }),
                         this);
    }

    ~GtkCaptureView() override {
        // The buffer is an object apart from the widget tree, so its handler, which holds a raw
        // `this`, is removed by hand. It must happen first, while text_ can still be asked for its
        // buffer.
        g_signal_handlers_disconnect_by_data(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_)), this);
        // Destroying takes the window off the screen with all its children; the unref then gives
        // back the reference taken in the constructor.
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }

    // The entry owns the characters it returns, so the copy into a std::string is what lets
    // callers keep them after the next edit.
    std::string title() const override { return gtk_entry_get_text(GTK_ENTRY(title_)); }
    std::string text() const override {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // FALSE leaves out text hidden by tags. The result is a new allocation that is ours to
        // free, once it has been copied.
        char* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string result(chars ? chars : "");
        g_free(chars);
        return result;
    }
    void setTitle(const std::string& title) override {
        // GTK emits "changed" inside the call below, so the flag needs to be up only around it.
        // For setTitle("a") the signal reaches edited(), finds quiet_ true and stops there; a key
        // typed later finds it false and is reported.
        quiet_ = true;
        gtk_entry_set_text(GTK_ENTRY(title_), title.c_str());
        quiet_ = false;
    }
    void setText(const std::string& text) override {
        quiet_ = true;
        // The length is passed explicitly, so an empty string gives 0 and clears the note.
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_)), text.data(),
                                 static_cast<int>(text.size()));
        quiet_ = false;
    }
    // Locks both inputs against typing only; setTitle and setText still work while they are
    // locked.
    void setEditable(bool editable) override {
        gtk_editable_set_editable(GTK_EDITABLE(title_), editable);
        gtk_text_view_set_editable(GTK_TEXT_VIEW(text_), editable);
    }
    // Affects the button alone. Ctrl+Enter goes through keyPressed, which does not look at this
    // state, so the delegate can be asked to keep while the button is grey.
    void setKeepEnabled(bool enabled) override { gtk_widget_set_sensitive(keep_, enabled); }
    void setStatus(const std::string& text) override {
        gtk_label_set_text(GTK_LABEL(status_), text.c_str());
    }
    void setStatusToolTip(const std::string& toolTip) override {
        // A null text removes the tooltip.
        gtk_widget_set_tooltip_text(status_, toolTip.empty() ? nullptr : toolTip.c_str());
    }
    // Goes through the widget and not the display, so the user's error-bell setting is respected.
    void beep() override { gtk_widget_error_bell(window_); }

    platform::Frame frame() const override {
        int x = 0, y = 0, width = 0, height = 0;
        // Position and size are read with the counterparts of the move and resize calls in
        // setFrame, so a frame from here can be handed back there. Wayland does not tell a client
        // where its window is, so x and y carry no real position on it.
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        return {double(x), double(y), double(width), double(height)};
    }
    void setFrame(const platform::Frame& frame) override {
        gtk_window_move(GTK_WINDOW(window_), int(frame.x), int(frame.y));
        // Fractions are cut off and small sizes raised: a frame of 300 by 200.7 becomes 380 by
        // 300. A stored frame can therefore never make the panel smaller than its minimum.
        gtk_window_resize(GTK_WINDOW(window_), std::max(int(frame.width), panel_min_width),
                          std::max(int(frame.height), panel_min_height));
    }
    void center() override { gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER); }

    void present(const platform::Activation& activation) override {
#ifdef GDK_WINDOWING_WAYLAND
        // Presenting hands the token to the compositor, which then lets the panel take focus.
        GdkDisplay* display = gtk_widget_get_display(window_);
        if (!activation.token.empty() && GDK_IS_WAYLAND_DISPLAY(display))
            gdk_wayland_display_set_startup_notification_id(display, activation.token.c_str());
#endif
        gtk_widget_show(window_);
        gtk_window_present_with_time(
            GTK_WINDOW(window_), activation.time ? activation.time : gtk_get_current_event_time());
        // Each presentation puts the cursor in the note and not in the title, even if the title
        // had it before.
        gtk_widget_grab_focus(text_);
    }
    void orderOut() override {
        gtk_widget_hide(window_);
    }
    bool isVisible() const override {
        // Tells whether the window has been shown, not whether the user can see it: a panel
        // covered by another window still counts as visible.
        return gtk_widget_get_visible(window_);
    }

private:
    // The single way out for edits of both the title and the note.
    void edited() {
        if (!quiet_) delegate_.captureEdited();
    }

    gboolean keyPressed(const GdkEventKey& event) {
        // The mask drops states such as Caps Lock and Num Lock, so Ctrl+Enter works with Num Lock
        // on. The comparison is then exact: Ctrl+Shift+Enter does not match.
        const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
        const bool enter = event.keyval == GDK_KEY_Return || event.keyval == GDK_KEY_KP_Enter;
        if (enter && modifiers == GDK_CONTROL_MASK) {
            delegate_.captureKeepRequested();
            // TRUE ends the handling of the key, so no newline enters the note.
            return TRUE;
        }
        if (event.keyval == GDK_KEY_Escape && modifiers == 0) {
            delegate_.captureCloseRequested();
            return TRUE;
        }
        // Other keys travel on to the focused widget; returning TRUE here would stop all typing.
        return FALSE;
    }

    void configured() {
        if (!gtk_widget_get_visible(window_)) return;
        const auto now = frame();
        // Configure events also arrive when neither position nor size has changed. If the last
        // frame was 520 by 420 at 10, 10, a second event with the same values ends here, while one
        // at 11, 10 is reported.
        if (now == lastFrame_) return;
        // Stored before the delegate is called, so an event that arrives during that call is
        // compared with the new frame.
        lastFrame_ = now;
        delegate_.captureFrameChanged();
    }

    // Held by reference, so the delegate must outlive the view.
    platform::CaptureViewDelegate& delegate_;
    GtkWidget* window_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkWidget* text_ = nullptr;
    GtkWidget* status_ = nullptr;
    GtkWidget* keep_ = nullptr;
    // The last frame passed on to the delegate. setFrame does not touch it, so a move made by the
    // program on a visible panel is reported like one made by the user.
    platform::Frame lastFrame_;
    // True only while setTitle or setText is writing.
    bool quiet_ = false;
};

} // namespace

// The one entry to this code: callers see the interface and need no GTK types. GTK must be
// initialised before the call, as the constructor creates widgets at once.
std::unique_ptr<platform::CaptureView>
makeGtkCaptureView(const platform::CaptureViewContent& content,
                   platform::CaptureViewDelegate& delegate) {
    return std::make_unique<GtkCaptureView>(content, delegate);
}

} // namespace gwpp::gtk
