/*
 * Builds the editor's top-level GTK window and ties its events to a platform window delegate. The
 * web view fills an overlay, with the window buttons and the menu button floating above it over
 * the page's title strip. GTK signals enter through small lambdas that call members of the window
 * object, which filter them and then tell the delegate or start a window move. The object is the
 * user data of those handlers and of the fade callback, so its destructor has to cut them off
 * before the window goes. A replaced web view loses its handler in the same way.
 */
#include "platform/gtk/gtk_window.hpp"

#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "shell/drag_strip.hpp"

#include <gtk/gtk.h>
#include <utility>

namespace gwpp::gtk {

// The swapped connection passes the window, not the button, as the handler's first argument, so
// GTK's own window functions can serve as click handlers directly. The button refuses focus so
// that it is no stop for the keyboard.
static GtkWidget* windowButton(const char* icon, GCallback clicked, GtkWidget* window) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_can_focus(button, FALSE);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    g_signal_connect_swapped(button, "clicked", clicked, window);
    return button;
}

static void toggleMaximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

// The page's title strip: its height and its left padding, in points.
static constexpr int title_strip_height = 44;
static constexpr int title_strip_inset = 12;
// The room the page keeps free at the strip's right end.
static constexpr int menu_room_width = 44;

// The menu is made when it first opens. Every menu made follows the state of each action, and
// menus made up front in every window would make the quit wait while the application lets go
// of its actions.
static void makeMenuOnce(GtkWidget* button, GtkMenus& menus) {
    // Both the mouse and the F10 path come through here, so a popup that exists is kept and later
    // calls do nothing.
    if (gtk_menu_button_get_popup(GTK_MENU_BUTTON(button))) return;
    if (GMenuModel* model = menus.mainMenu())
        gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menus.popupMenu(model));
}

// At the right end of the title strip, in the room the page leaves there: the main menu.
static GtkWidget* menuButton(GtkMenus& menus) {
    // The null result reaches menuButton_, which the constructor and keyPressed both test.
    if (!menus.mainMenu()) return nullptr;
    GtkWidget* button = gtk_menu_button_new();
    gtk_widget_set_can_focus(button, FALSE);
    gtk_widget_set_tooltip_text(button, "Menu");
    gtk_button_set_image(GTK_BUTTON(button),
                         gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_MENU));
    // A menu button without its menu yet is insensitive of itself.
    gtk_widget_set_sensitive(button, TRUE);
    // A connected handler runs before the button's own press handling, so the popup exists by the
    // time that same press opens it. Returning FALSE lets the press go on to the button. The
    // handler keeps the address of the menus, which must therefore outlive the button.
    g_signal_connect(button, "button-press-event",
                     G_CALLBACK(+[](GtkWidget* button, GdkEvent*, gpointer menus) -> gboolean {
                         makeMenuOnce(button, *static_cast<GtkMenus*>(menus));
                         return FALSE;
                     }),
                     &menus);
    gtk_widget_set_halign(button, GTK_ALIGN_END);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "gwpp-window-buttons");
    gtk_widget_set_halign(box, GTK_ALIGN_END);
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    gtk_widget_set_size_request(box, menu_room_width, title_strip_height);
    // keyPressed finds the button again as this box's centre widget, so it has to stay in that
    // place.
    gtk_box_set_center_widget(GTK_BOX(box), button);
    return box;
}

// Top left in the page's title strip, where the page leaves room for the window buttons. The
// buttons are centred in a box as high as the strip, so they line up with the page's controls
// whatever height the theme gives a button.
static GtkWidget* windowButtons(GtkWidget* window) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "gwpp-window-buttons");
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    // A width of -1 leaves the box as wide as its buttons need; only the height is fixed.
    gtk_widget_set_size_request(box, -1, title_strip_height);
    gtk_widget_set_margin_start(box, title_strip_inset);
    // The order here is the order in which the buttons are packed from the start of the strip.
    // Each function must accept the window as its first argument.
    const std::pair<const char*, GCallback> buttons[] = {
        {"window-close-symbolic", G_CALLBACK(gtk_window_close)},
        {"window-minimize-symbolic", G_CALLBACK(gtk_window_iconify)},
        {"window-maximize-symbolic", G_CALLBACK(toggleMaximized)},
    };
    for (const auto& [icon, clicked] : buttons)
        gtk_box_pack_start(GTK_BOX(box), windowButton(icon, clicked, window), FALSE, FALSE, 0);
    return box;
}

// Assembles the whole widget tree first and connects the signals last. The window itself stays
// hidden: only the overlay and what it holds are shown here, and orderFront or
// makeKeyAndOrderFront brings the window up.
GtkEditorWindow::GtkEditorWindow(GtkPlatformApplication& application,
                                 const platform::WindowGeometry& geometry,
                                 GtkFileDropWebView& content, platform::WindowDelegate& delegate)
    : application_(application), delegate_(delegate) {
    window_ = gtk_application_window_new(application.native());
    // The main menu is the button in the title strip: no bar of the window's own.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
    // This reference keeps window_ valid even after GTK has destroyed the window on a close, until
    // the destructor gives it up.
    g_object_ref_sink(window_);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), "gwpp-editor");
    // An empty title bar widget: the page draws its own title strip.
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(titlebar, -1, 0);
    // The title bar widget has to be set before the window is first shown, since GTK may not
    // honour it on a visible one.
    gtk_window_set_titlebar(GTK_WINDOW(window_), titlebar);
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(geometry.width),
                                static_cast<int>(geometry.height));
    GdkGeometry limits{};
    limits.min_width = static_cast<int>(geometry.minWidth);
    limits.min_height = static_cast<int>(geometry.minHeight);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);

    content_ = content.widget();
    overlay_ = gtk_overlay_new();
    // The view is the overlay's main child, which determines its size; the overlay children added
    // next are drawn on top of it.
    gtk_container_add(GTK_CONTAINER(overlay_), content_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), windowButtons(window_));
    if ((menuButton_ = menuButton(application.gtkMenus())))
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), menuButton_);
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_widget_show_all(overlay_);

    connectContent();
    g_signal_connect(
        window_, "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
            static_cast<GtkEditorWindow*>(self)->stateChanged(event);
            return FALSE;
        }),
        this);
    g_signal_connect(window_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<GtkEditorWindow*>(self)->configured();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "notify::is-active",
                     G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer self) {
                         auto* editor = static_cast<GtkEditorWindow*>(self);
                         if (gtk_window_is_active(GTK_WINDOW(window)))
                             editor->becameKey();
                         else
                             editor->resignedKey();
                     }),
                     this);
    g_signal_connect(window_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                         return static_cast<GtkEditorWindow*>(self)->keyPressed(event);
                     }),
                     this);
    // The answer is inverted: TRUE stops the event and keeps the window open, while FALSE lets GTK
    // go on to destroy it. So a delegate that agrees to the close yields FALSE.
    g_signal_connect(
        window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
            return static_cast<GtkEditorWindow*>(self)->deleteRequested() ? FALSE : TRUE;
        }),
        this);
}

// Called for the first view and again for each replacement. The user data must be this object,
// because the handlers are later disconnected by matching it.
void GtkEditorWindow::connectContent() {
    g_signal_connect(content_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                         return static_cast<GtkEditorWindow*>(self)->pressed(event);
                     }),
                     this);
}

// The old view leaves the window here; its own object releases it afterwards.
void GtkEditorWindow::setContent(platform::WebView& content) {
    // The cast is unchecked: a view passed in here must be a GtkFileDropWebView.
    GtkWidget* next = static_cast<GtkFileDropWebView&>(content).widget();
    if (next == content_) return;
    // Disconnected first, or a press on the old view would still reach pressed, which measures
    // against the current content_.
    g_signal_handlers_disconnect_by_data(content_, this);
    gtk_container_remove(GTK_CONTAINER(overlay_), content_);
    content_ = next;
    // The overlay holds one main child, so the old view has to be out before this one goes in. The
    // buttons are overlay children and stay where they are.
    gtk_container_add(GTK_CONTAINER(overlay_), content_);
    // The constructor's show_all covered only the first view, so a new one is shown explicitly.
    gtk_widget_show(content_);
    connectContent();
}

// The order matters: the application forgets this object first, then the fade and the handlers are
// removed, so nothing emitted while the window is destroyed can call into a half-destroyed object
// or its delegate. The constructor's reference is dropped last.
GtkEditorWindow::~GtkEditorWindow() {
    application_.forget(this);
    if (fadeTick_) gtk_widget_remove_tick_callback(window_, fadeTick_);
    g_signal_handlers_disconnect_by_data(window_, this);
    if (content_) g_signal_handlers_disconnect_by_data(content_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
}

bool GtkEditorWindow::pressed(void* raw) {
    auto* event = static_cast<GdkEventButton*>(raw);
    // GDK reports a double click as an extra event of another type, which fails this test and goes
    // on to the page, as do the other mouse buttons.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return false;
    GtkAllocation bounds;
    gtk_widget_get_allocation(content_, &bounds);
    if (!dragStripHit(drag_, event->x, event->y, bounds.width, bounds.height)) return false;
    // The hit test uses coordinates within the view, but the move needs root coordinates and the
    // time of the press. Returning true afterwards keeps the press from the page.
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return true;
}

void GtkEditorWindow::stateChanged(void* raw) {
    auto* event = static_cast<GdkEventWindowState*>(raw);
    // The event carries the complete new state and also arrives for other changes, such as
    // maximizing. Comparing with the previous value reports only the step into the minimized
    // state.
    const bool was = miniaturized_;
    miniaturized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (miniaturized_ && !was) delegate_.windowMiniaturized(*this);
}

void GtkEditorWindow::configured() {
    // Configure events can arrive with nothing changed, so equal frames are dropped. The new frame
    // is stored even while the window is hidden, though the delegate hears of it only when the
    // window is visible.
    const auto now = frame();
    if (now == lastFrame_) return;
    lastFrame_ = now;
    if (gtk_widget_get_visible(window_)) delegate_.windowFrameChanged(*this);
}

void GtkEditorWindow::becameKey() {
    delegate_.windowBecameKey(*this);
}

void GtkEditorWindow::resignedKey() {
    delegate_.windowResignedKey(*this);
}

// F10 opens the menu, as a menu bar's would.
bool GtkEditorWindow::keyPressed(void* raw) {
    auto* event = static_cast<GdkEventKey*>(raw);
    // The mask leaves out Caps Lock and Num Lock, so F10 still works with those on, while
    // Shift+F10 or Ctrl+F10 passes through.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval != GDK_KEY_F10 || modifiers != 0 || !menuButton_) return false;
    GtkWidget* button = gtk_box_get_center_widget(GTK_BOX(menuButton_));
    if (!gtk_widget_is_sensitive(button)) return false;
    // The keyboard path never triggers the button's press handler, so the menu must be made here
    // before the toggle opens it.
    makeMenuOnce(button, application_.gtkMenus());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    return true;
}

bool GtkEditorWindow::deleteRequested() {
    return delegate_.windowShouldClose(*this);
}

void GtkEditorWindow::setTitle(const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

// GTK returns null for a window whose title was never set; that becomes an empty string.
std::string GtkEditorWindow::title() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    return title ? title : "";
}

bool GtkEditorWindow::isVisible() const {
    return gtk_widget_get_visible(window_);
}
bool GtkEditorWindow::isKey() const {
    return gtk_window_is_active(GTK_WINDOW(window_));
}
void GtkEditorWindow::deminiaturize() {
    gtk_window_deiconify(GTK_WINDOW(window_));
}

// Presenting also shows a hidden window and asks for focus, whereas orderFront only shows and
// raises.
void GtkEditorWindow::makeKeyAndOrderFront() {
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
}

void GtkEditorWindow::orderFront() {
    gtk_widget_show(window_);
    // There is no GDK window until the widget is realized, hence the test.
    if (GdkWindow* native = gtk_widget_get_window(window_)) gdk_window_raise(native);
}

void GtkEditorWindow::orderOut() {
    gtk_widget_hide(window_);
}

double GtkEditorWindow::alpha() const {
    return gtk_widget_get_opacity(window_);
}
void GtkEditorWindow::setAlpha(double alpha) {
    gtk_widget_set_opacity(window_, alpha);
}

// Without a compositor the window is simply opaque; the fade then changes nothing visible.
void GtkEditorWindow::fadeIn(double seconds) {
    // A fade still running is replaced; otherwise two callbacks would run and the id of the older
    // one would be lost. The new fade starts from the current opacity, so a caller wanting a full
    // fade sets the alpha to 0 first.
    if (fadeTick_) gtk_widget_remove_tick_callback(window_, fadeTick_);
    fadeStart_ = 0;
    fadeSeconds_ = seconds;
    fadeTick_ = gtk_widget_add_tick_callback(
        window_,
        +[](GtkWidget* widget, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<GtkEditorWindow*>(data);
            const long long now = gdk_frame_clock_get_frame_time(clock);
            // Zero means not started: the clock begins at the first frame drawn, so a delay before
            // it does not eat into the fade.
            if (!self->fadeStart_) self->fadeStart_ = now;
            // Frame times are in microseconds. With 0.2 seconds, a frame 100000 after the start
            // gives t = 0.5 and an eased value of 1 - 0.125 = 0.875. With 0 seconds the division
            // is 0/0, and std::min with 1.0 as its first argument then returns 1.0, ending the
            // fade at once.
            const double t = std::min(1.0, (now - self->fadeStart_) / (self->fadeSeconds_ * 1e6));
            const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
            // Taking the larger value means the fade never lowers the opacity, for instance when
            // setAlpha raised it midway.
            gtk_widget_set_opacity(widget, std::max(gtk_widget_get_opacity(widget), eased));
            if (t < 1) return G_SOURCE_CONTINUE;
            // Cleared because returning G_SOURCE_REMOVE ends the callback, and neither the
            // destructor nor a later fadeIn should remove it again.
            self->fadeTick_ = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

platform::Frame GtkEditorWindow::frame() const {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {double(x), double(y), double(width), double(height)};
}

// Fractions are cut off, not rounded, as GTK takes whole numbers: 100.7 becomes 100.
void GtkEditorWindow::setFrame(const platform::Frame& frame) {
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(frame.x), static_cast<int>(frame.y));
    gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(frame.width),
                      static_cast<int>(frame.height));
    // A frame set while hidden is recorded as already known, so configured does not report a
    // matching one as a change. For a visible window the record is left alone, and the resulting
    // configure event informs the delegate.
    if (!gtk_widget_get_visible(window_)) lastFrame_ = frame;
}

void GtkEditorWindow::center() {
    // This sets the placement policy used when the window is shown; it does not move a window
    // already on screen.
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
}

} // namespace gwpp::gtk
