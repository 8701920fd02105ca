#pragma once
// The shared application: single instance, windows and web views, activation.

#include "platform/alerts.hpp"
#include "platform/capture_view.hpp"
#include "platform/clipboard.hpp"
#include "platform/file_manager.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/image_codec.hpp"
#include "platform/main_queue.hpp"
#include "platform/menus.hpp"
#include "platform/panels.hpp"
#include "platform/recent_documents.hpp"
#include "platform/text_recognizer.hpp"
#include "platform/uri_opener.hpp"
#include "platform/web_view.hpp"
#include "platform/window.hpp"

#include <memory>
#include <string>
#include <vector>

namespace gwpp::platform {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Launching has finished (once, on the first instance).
    virtual void finishLaunching() = 0;
    // The system asks to open files: the command line or a file manager, also of a second start.
    virtual void openFiles(const std::vector<std::string>& paths) = 0;
    // The user started the application again while it runs.
    virtual void reopen(bool hasVisibleWindows) = 0;
    // A new, empty editor window is asked for; answers its web view.
    virtual WebView* openNewWindow() = 0;
    // A quit was asked for (menus, the page, a signal, the end of the desktop session): true
    // ends the application now; false answers later through replyToTermination.
    virtual bool shouldTerminate() = 0;
};

class Application {
public:
    virtual ~Application() = default;

    virtual MainQueue& mainQueue() = 0;
    // The bundle's Resources folder (index.html, the workers, the helper programs).
    virtual std::string resourcesFolder() const = 0;

    virtual std::unique_ptr<WebView> makeWebView(WebViewDelegate& delegate) = 0;
    // The window shows `content` and stays invisible until it is ordered front.
    virtual std::unique_ptr<Window> makeWindow(const WindowGeometry& geometry, WebView& content,
                                               WindowDelegate& delegate) = 0;
    // The window that has the keyboard focus, if it is one of ours.
    virtual Window* keyWindow() = 0;
    // The open and save panels, over the key window.
    virtual Panels& panels() = 0;
    // Application-modal alerts.
    virtual Alerts& alerts() = 0;
    // The desktop's Trash and file viewer.
    virtual FileManager& fileManager() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual const ImageCodec& imageCodec() const = 0;
    // Used on the handwriting queue only.
    virtual TextRecognizer& textRecognizer() = 0;
    virtual UriOpener& uriOpener() = 0;
    virtual Menus& menus() = 0;
    virtual RecentDocuments& recentDocuments() = 0;
    // The quick capture panel, hidden until it is presented.
    virtual std::unique_ptr<CaptureView> makeCaptureView(const CaptureViewContent& content,
                                                         CaptureViewDelegate& delegate) = 0;
    virtual GlobalShortcuts& globalShortcuts() = 0;
    // Shows the PNG image at the path as the application's icon; false when it cannot be
    // loaded (nothing changes then). An empty path goes back to the installed icon.
    virtual bool setIconImage(const std::string& pngPath) = 0;
    // True while an application-modal window (an alert, a panel) is up.
    virtual bool hasModalWindow() const = 0;
    // Brings the application to the front, ignoring other applications.
    virtual void activate() = 0;
    // Ends the main loop; the process then exits. Quits go through requestTermination.
    virtual void terminate() = 0;
    // Asks the delegate first: the way every quit request goes.
    virtual void requestTermination() = 0;
    // The delegate's later answer to a quit it deferred: true ends the application.
    virtual void replyToTermination(bool quit) = 0;
};

} // namespace gwpp::platform
