#pragma once
// The editor's web view on WebKitGTK: the bridge relay, the navigation policy at both of its
// stages, and file drops taken by the native side. Under automation it is a browsing context
// of the WebDriver session, and the session closing it closes its window.

#include "platform/web_view.hpp"

#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace gwpp::gtk {

class GtkPlatformApplication;

class GtkFileDropWebView final : public platform::WebView {
public:
    GtkFileDropWebView(GtkPlatformApplication& application, platform::WebViewDelegate& delegate);
    ~GtkFileDropWebView() override;

    void loadFile(const std::string& path, const std::string& readAccessFolder) override;
    void evaluateScript(const std::string& script) override;
    void callAsyncScript(const std::string& body) override;
    void callAsyncFunction(
        const std::string& body,
        std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override;
    void takeSnapshot(int width, platform::SnapshotDone done) override;
    bool isLoading() const override;
    void stopLoading() override;
    void detachDelegate() override { detached_ = true; }
    void setOpenDroppedFiles(std::function<void(std::vector<std::string>)> open) override {
        openDroppedFiles_ = std::move(open);
    }
    void runEditingCommand(platform::EditingCommand command) override;

    GtkWidget* widget() const { return view_; }
    // Its main frame has finished loading the page it was given (a failed load does not count;
    // a later, refused navigation leaves the page as it was).
    bool pageLoaded() const { return pageLoaded_; }

    // Signal handlers.
    bool scriptMessage(void* value, void* reply);
    bool decidePolicy(void* decision, int type);
    void loadChanged(int event);
    bool loadFailed(bool provisional, const char* uri, void* error);
    bool dragMotion(void* context, unsigned time);
    bool dragDrop(void* context, unsigned time);
    bool dragDataReceived(void* context, void* data, unsigned time);

private:
    enum class Probe { none, pending, files, other };

    GtkPlatformApplication& application_;
    platform::WebViewDelegate& delegate_;
    WebKitUserContentManager* content_ = nullptr;
    GtkWidget* view_ = nullptr;
    std::function<void(std::vector<std::string>)> openDroppedFiles_;
    bool loadFailed_ = false;
    bool detached_ = false;
    bool processEnded_ = false;
    bool pageLoaded_ = false;
    // The drag being looked at: whether it carries files is known once its data arrives.
    void* dragContext_ = nullptr;
    Probe probe_ = Probe::none;
    bool dropWaiting_ = false;
    std::vector<std::string> dragPaths_;
};

} // namespace gwpp::gtk
