#pragma once
// A web view showing the editor page, and what it reports to its delegate.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::platform {

// One message the page posted to the "native" handler.
struct ScriptMessage {
    bool fromMainFrame = false; // told by the bridge relay, which the page cannot forge
    std::optional<std::string> mainFrameURL; // the URL the web view shows in its main frame
    nlohmann::json body; // the posted value; discarded (null) when it was not JSON
};

// The page's reply: a value, an error sentence, or neither (the promise resolves with nothing).
using ScriptReply =
    std::function<void(std::optional<nlohmann::json> value, std::optional<std::string> error)>;

enum class FrameKind { none, main, sub };

// A navigation of some frame of the web view, as the navigation policy sees it.
struct NavigationRequest {
    FrameKind target = FrameKind::main;
    bool sourceIsMain = true;
    std::optional<std::string> url;
};

// A picture of what the view shows: rows top to bottom, 4 bytes per pixel (R, G, B, A,
// not premultiplied).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

using SnapshotDone =
    std::function<void(std::optional<RgbaImage> image, std::optional<std::string> error)>;

// The editing commands the menus run in whatever part of the page has the focus.
enum class EditingCommand { cut, copy, paste };

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void scriptMessage(WebView& web, ScriptMessage message, ScriptReply reply) = 0;
    // Answers true to allow the navigation.
    virtual bool decideNavigation(WebView& web, const NavigationRequest& request) = 0;
    // The main frame finished loading (a cancelled or failed load does not count).
    virtual void pageFinishedLoading(WebView& web) = 0;
    // The page's web process ended (crashed or killed).
    virtual void webProcessTerminated(WebView&) {}
    // A load of the main frame failed; loads the navigation policy cancelled are not reported.
    virtual void navigationFailed(WebView&, const std::string& /*description*/) {}
};

class WebView {
public:
    virtual ~WebView() = default;

    // Loads a local page; the page may read files below `readAccessFolder`.
    virtual void loadFile(const std::string& path, const std::string& readAccessFolder) = 0;
    // Runs script in the page; fire and forget.
    virtual void evaluateScript(const std::string& script) = 0;
    // Runs an asynchronous function body in the page's content world; fire and forget.
    virtual void callAsyncScript(const std::string& body) = 0;
    // Likewise, and hands its JSON result, or the reason it failed (a rejection, a dead
    // page), to `done` on the main queue. The view may be gone by then.
    virtual void callAsyncFunction(
        const std::string& body,
        std::function<void(std::optional<std::string> json, std::optional<std::string> error)>
            done) = 0;
    // Pictures the visible area scaled to `width` points; `done` runs on the main queue with
    // the picture, or with no picture and the reason.
    virtual void takeSnapshot(int width, SnapshotDone done) = 0;
    virtual bool isLoading() const = 0;
    virtual void stopLoading() = 0;
    // Nothing more reaches the delegate from this view.
    virtual void detachDelegate() = 0;
    // Receives the files dropped on the view; drags without files stay with the page.
    virtual void setOpenDroppedFiles(std::function<void(std::vector<std::string> paths)> open) = 0;
    virtual void runEditingCommand(EditingCommand command) = 0;
};

} // namespace gwpp::platform
