#pragma once
// The application on GtkApplication: one instance per user session; a second start hands
// its files (or its wish to be shown) to the first one over D-Bus.

#include "platform/application.hpp"
#include "platform/gtk/gtk_alerts.hpp"
#include "platform/gtk/gtk_clipboard.hpp"
#include "platform/gtk/gtk_main_queue.hpp"
#include "platform/gtk/gtk_panels.hpp"
#include "platform/gtk/gtk_uri_opener.hpp"

#include <set>

typedef struct _GtkApplication GtkApplication;

namespace gwpp::gtk {

inline constexpr const char* application_id = "local.inkhollow.Glyphwick";

class GtkEditorWindow;

class GtkPlatformApplication final : public platform::Application {
public:
    explicit GtkPlatformApplication(std::string resourcesFolder);
    ~GtkPlatformApplication() override;

    void setDelegate(platform::ApplicationDelegate& delegate) { delegate_ = &delegate; }
    // Runs the main loop; returns the exit status.
    int run(int argc, char** argv);

    platform::MainQueue& mainQueue() override { return queue_; }
    std::string resourcesFolder() const override { return resources_; }
    std::unique_ptr<platform::WebView> makeWebView(platform::WebViewDelegate& delegate) override;
    std::unique_ptr<platform::Window> makeWindow(const platform::WindowGeometry& geometry,
                                                 platform::WebView& content,
                                                 platform::WindowDelegate& delegate) override;
    platform::Window* keyWindow() override;
    platform::Panels& panels() override { return panels_; }
    platform::Alerts& alerts() override { return alerts_; }
    platform::Clipboard& clipboard() override { return clipboard_; }
    platform::UriOpener& uriOpener() override { return uriOpener_; }
    bool setIconImage(const std::string& pngPath) override;
    void activate() override {}
    void terminate() override;

    GtkApplication* native() const { return app_; }
    void forget(GtkEditorWindow* window) { windows_.erase(window); }

    // What the GApplication signals report.
    void handleStartup();
    void handleActivate();
    void handleOpen(const std::vector<std::string>& paths);

private:
    GtkMainQueue queue_;
    GtkPanels panels_;
    GtkAlerts alerts_;
    GtkTextClipboard clipboard_;
    GtkUriOpener uriOpener_;
    std::string resources_;
    GtkApplication* app_ = nullptr;
    platform::ApplicationDelegate* delegate_ = nullptr;
    std::set<GtkEditorWindow*> windows_;
    bool activatedOnce_ = false;
    bool held_ = false;
};

} // namespace gwpp::gtk
