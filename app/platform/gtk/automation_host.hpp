#pragma once
// Lets a WebDriver server drive the application, as WebKitGTK browsers are driven: allowed on
// the web context only for a run started with --automation; each session is told the
// application's name and version, and its browsing contexts are the editor windows' views.

typedef struct _WebKitAutomationSession WebKitAutomationSession;
typedef struct _WebKitWebView WebKitWebView;

namespace gwpp::gtk {

inline constexpr const char* automation_browser_name = "glyphwick++";
// How long a session's request for a view waits for the editor page to load and show.
inline constexpr double automation_page_wait_seconds = 20;

class GtkPlatformApplication;

class AutomationHost {
public:
    explicit AutomationHost(GtkPlatformApplication& application);
    ~AutomationHost();
    AutomationHost(const AutomationHost&) = delete;
    AutomationHost& operator=(const AutomationHost&) = delete;

    // Signal handlers.
    void sessionStarted(WebKitAutomationSession* session);
    WebKitWebView* browsingContextRequested();

private:
    GtkPlatformApplication& application_;
    bool firstViewGiven_ = false;
};

} // namespace gwpp::gtk
