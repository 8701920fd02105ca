#include "platform/gtk/automation_host.hpp"

#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/gtk_web_view.hpp"

#include <algorithm>
#include <functional>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace gwpp::gtk {

// Runs the main loop until `ready` holds or the time is up; answers whether it holds.
static bool runLoopUntil(const std::function<bool()>& ready, double seconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // Wakes the loop now and then, so that the deadline is seen while nothing else happens.
    const guint wake = g_timeout_add(
        50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool done = ready();
    while (!done && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        done = ready();
    }
    g_source_remove(wake);
    return done;
}

static WebKitWebContext* automationContext() {
    return webkit_web_context_get_default();
}

AutomationHost::AutomationHost(GtkPlatformApplication& application) : application_(application) {
    webkit_web_context_set_automation_allowed(automationContext(), TRUE);
    g_signal_connect(
        automationContext(), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            static_cast<AutomationHost*>(self)->sessionStarted(session);
        }),
        this);
}

AutomationHost::~AutomationHost() {
    g_signal_handlers_disconnect_by_data(automationContext(), this);
}

void AutomationHost::sessionStarted(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation_browser_name);
    webkit_application_info_set_version(info, GWPP_VERSION_MAJOR, GWPP_VERSION_MINOR,
                                        GWPP_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session is the context's until it ends; this host outlives every session.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                         return static_cast<AutomationHost*>(self)->browsingContextRequested();
                     }),
                     this);
}

// A view a session can use: its page has loaded and its window is on screen.
static bool usable(const GtkFileDropWebView& view) {
    return view.pageLoaded() && gtk_widget_get_mapped(view.widget());
}

// The first request gets the first editor window's view, once it is usable (at the start the
// window comes only after the stored session is read); a later one gets a new editor window.
// Nothing in time refuses the request.
WebKitWebView* AutomationHost::browsingContextRequested() {
    GtkFileDropWebView* const opened = firstViewGiven_ ? application_.openNewWindow() : nullptr;
    if (firstViewGiven_ && !opened) return nullptr;
    // The view asked for while it exists; a new window may be torn down while it loads.
    const auto current = [&]() -> GtkFileDropWebView* {
        const auto& views = application_.webViews();
        if (!opened) return views.empty() ? nullptr : views.front();
        return std::find(views.begin(), views.end(), opened) != views.end() ? opened : nullptr;
    };
    runLoopUntil(
        [&] {
            GtkFileDropWebView* view = current();
            return view ? usable(*view) : opened != nullptr;
        },
        automation_page_wait_seconds);
    GtkFileDropWebView* view = current();
    if (!view || !usable(*view)) return nullptr;
    firstViewGiven_ = true;
    return WEBKIT_WEB_VIEW(view->widget());
}

} // namespace gwpp::gtk
