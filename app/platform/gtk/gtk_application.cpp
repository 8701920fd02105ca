/*
 * Connects GApplication's signals to the application delegate and keeps track of the open windows
 * and web views. Startup holds the application, sets up what needs a running GTK and lets the
 * delegate finish launching; activations and opened files then go to the delegate. Requests to
 * quit pass through requestTermination(), where the delegate may refuse or postpone, while
 * terminate() ends the main loop without asking. Windows and views belong to whoever asked for
 * them; here they are bare pointers that must be dropped with forget() before they dangle.
 */
#include "platform/gtk/gtk_application.hpp"

#include "platform/gtk/automation_host.hpp"
#include "platform/gtk/desktop_appearance.hpp"
#include "platform/gtk/gtk_capture_view.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/portal_shortcuts.hpp"
#include "platform/gtk/x11_key_grab.hpp"

#include <algorithm>
#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace gwpp::gtk {

GtkPlatformApplication::GtkPlatformApplication(std::string resourcesFolder, bool automation)
    : resources_(std::move(resourcesFolder)), automation_(automation) {
    // Runs under automation never hand their files to each other.
    app_ = gtk_application_new(
        application_id, static_cast<GApplicationFlags>(
                            G_APPLICATION_HANDLES_OPEN |
                            (automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS)));
    menus_ = std::make_unique<GtkMenus>(app_);
    panels_.menus = menus_.get();
    alerts_.menus = menus_.get();
    g_signal_connect(app_, "startup", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                         static_cast<GtkPlatformApplication*>(self)->handleStartup();
                     }),
                     this);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                         static_cast<GtkPlatformApplication*>(self)->handleActivate();
                     }),
                     this);
    g_signal_connect(
        app_, "open",
        G_CALLBACK(+[](GtkApplication*, GFile** files, int count, const char*, gpointer self) {
            std::vector<std::string> paths;
            for (int i = 0; i < count; ++i) {
                // A file without a local path, such as one on a remote address, gives null and is
                // left out.
                if (char* path = g_file_get_path(files[i])) {
                    paths.emplace_back(path);
                    g_free(path);
                }
            }
            static_cast<GtkPlatformApplication*>(self)->handleOpen(paths);
        }),
        this);
}

GtkPlatformApplication::~GtkPlatformApplication() {
    // The signal sources and the helpers go before app_: the sources call back into this object,
    // and the menus were built on app_.
    for (const guint source : signalSources_)
        g_source_remove(source);
    automationHost_.reset();
    shortcuts_.reset();
    appearance_.reset();
    menus_.reset();
    g_object_unref(app_);
}

int GtkPlatformApplication::run(int argc, char** argv) {
    return g_application_run(G_APPLICATION(app_), argc, argv);
}

int GtkPlatformApplication::run(const std::vector<std::string>& files) {
    // The options are read already: everything handed on is a file.
    std::vector<std::string> arguments{"glyphwick++"};
    // After "--" a file named "-x" is not read as an option. For one file a.txt the arguments are
    // glyphwick++, -- and a.txt, so argc is 3.
    if (!files.empty()) arguments.emplace_back("--");
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // argv ends with a null that argc does not count. The pointers lead into the strings of
    // arguments, which must not change from here on.
    argv.push_back(nullptr);
    return run(static_cast<int>(arguments.size()), argv.data());
}

bool GtkPlatformApplication::runInPrimary(const std::string& action) {
    // Registering makes this process the first instance when there is none, and that emits startup
    // at once. The delegate and the launch action therefore have to be set before this call.
    if (!g_application_register(G_APPLICATION(app_), nullptr, nullptr)) return false;
    if (!g_application_get_is_remote(G_APPLICATION(app_))) return false;
    g_action_group_activate_action(G_ACTION_GROUP(app_), action.c_str(), nullptr);
    // The action is only queued for the bus; a process that exits right away could lose it without
    // the flush.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_)))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return true;
}

// The application stays up while it has no window: the first one appears only after the
// session has been read, and closed windows are only hidden.
void GtkPlatformApplication::handleStartup() {
    g_application_hold(G_APPLICATION(app_));
    held_ = true;
    // The windows, their dialogs and their pages follow the desktop's light or dark preference.
    appearance_ = std::make_unique<DesktopAppearance>();
    // An interrupt or a termination request quits as the menus do: the session is saved
    // first. Handlers stay, so that a quit the user declined can be asked for again.
    for (const int signal : {SIGINT, SIGTERM}) {
        signalSources_.push_back(g_unix_signal_add(
            signal,
            +[](gpointer self) -> gboolean {
                static_cast<GtkPlatformApplication*>(self)->requestTermination();
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    // The end of the desktop session goes the same way.
    g_object_set(app_, "register-session", TRUE, nullptr);
    g_signal_connect(app_, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                         static_cast<GtkPlatformApplication*>(self)->requestTermination();
                     }),
                     this);
    if (automation_) automationHost_ = std::make_unique<AutomationHost>(*this);
    if (delegate_) delegate_->finishLaunching();
    // Comes after finishLaunching(), so that actions added there are found too. A name the
    // application does not have is ignored.
    if (!launchAction_.empty() &&
        g_action_group_has_action(G_ACTION_GROUP(app_), launchAction_.c_str()))
        g_action_group_activate_action(G_ACTION_GROUP(app_), launchAction_.c_str(), nullptr);
}

void GtkPlatformApplication::handleActivate() {
    // The first activation is the launch itself; later ones are starts of a second instance.
    if (!activatedOnce_) {
        activatedOnce_ = true;
        return;
    }
    // Closed windows stay in the set while hidden, so the delegate is told whether one is really
    // on screen.
    bool visible = false;
    for (auto* window : windows_)
        visible = visible || window->isVisible();
    if (delegate_) delegate_->reopen(visible);
}

void GtkPlatformApplication::handleOpen(const std::vector<std::string>& paths) {
    // A launch with files emits open instead of activate. Without this mark, the next start of a
    // second instance would be taken for the launch and ignored.
    activatedOnce_ = true;
    if (delegate_) delegate_->openFiles(paths);
}

std::unique_ptr<platform::WebView>
GtkPlatformApplication::makeWebView(platform::WebViewDelegate& delegate) {
    auto view = std::make_unique<GtkFileDropWebView>(*this, delegate);
    views_.push_back(view.get());
    return view;
}

void GtkPlatformApplication::forget(GtkFileDropWebView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

GtkFileDropWebView* GtkPlatformApplication::openNewWindow() {
    if (!delegate_) return nullptr;
    // The cast relies on the delegate handing back a view that came from makeWebView().
    return static_cast<GtkFileDropWebView*>(delegate_->openNewWindow());
}

std::unique_ptr<platform::Window>
GtkPlatformApplication::makeWindow(const platform::WindowGeometry& geometry,
                                   platform::WebView& content, platform::WindowDelegate& delegate) {
    auto window = std::make_unique<GtkEditorWindow>(
        *this, geometry, static_cast<GtkFileDropWebView&>(content), delegate);
    windows_.insert(window.get());
    return window;
}

std::unique_ptr<platform::CaptureView>
GtkPlatformApplication::makeCaptureView(const platform::CaptureViewContent& content,
                                        platform::CaptureViewDelegate& delegate) {
    return makeGtkCaptureView(content, delegate);
}

platform::GlobalShortcuts& GtkPlatformApplication::globalShortcuts() {
    // The first request decides and the choice stays: key grabs on an X11 display, the desktop
    // portal on others such as Wayland.
    if (!shortcuts_) {
#ifdef GDK_WINDOWING_X11
        if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            shortcuts_ = std::make_unique<X11KeyGrab>();
#endif
        if (!shortcuts_) shortcuts_ = std::make_unique<PortalShortcuts>();
    }
    return *shortcuts_;
}

platform::Window* GtkPlatformApplication::keyWindow() {
    for (auto* window : windows_)
        if (window->isKey()) return window;
    return nullptr;
}

// New windows take the default icon; those open now are given it one by one.
bool GtkPlatformApplication::setIconImage(const std::string& pngPath) {
    GdkPixbuf* image = nullptr;
    if (!pngPath.empty()) {
        image = gdk_pixbuf_new_from_file(pngPath.c_str(), nullptr);
        // A picture that does not load leaves the icons as they were.
        if (!image) return false;
        gtk_window_set_default_icon(image);
    } else {
        gtk_window_set_default_icon_list(nullptr);
    }
    // A null image clears the window's own icon, which brings back the default one.
    for (auto* window : windows_)
        gtk_window_set_icon(GTK_WINDOW(window->widget()), image);
    if (image) g_object_unref(image);
    return true;
}

bool GtkPlatformApplication::hasModalWindow() const {
    GList* windows = gtk_window_list_toplevels();
    bool modal = false;
    // A modal window that is hidden does not count.
    for (GList* item = windows; item && !modal; item = item->next)
        modal = gtk_window_get_modal(GTK_WINDOW(item->data)) &&
                gtk_widget_get_visible(GTK_WIDGET(item->data));
    g_list_free(windows);
    return modal;
}

void GtkPlatformApplication::requestTermination() {
    // When the delegate answers no, nothing more happens here; a postponed quit goes on through
    // replyToTermination(true).
    if (!delegate_ || delegate_->shouldTerminate()) terminate();
}

void GtkPlatformApplication::replyToTermination(bool quit) {
    if (quit) terminate();
}

void GtkPlatformApplication::terminate() {
    // Startup's hold is released just once, even when several quit requests arrive. The quit below
    // ends the main loop even if other holds remain.
    if (held_) {
        held_ = false;
        g_application_release(G_APPLICATION(app_));
    }
    g_application_quit(G_APPLICATION(app_));
}

} // namespace gwpp::gtk
