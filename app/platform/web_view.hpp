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
    // Receives the files dropped on the view; drags without files stay with the page.
    virtual void setOpenDroppedFiles(std::function<void(std::vector<std::string> paths)> open) = 0;
    virtual void runEditingCommand(EditingCommand command) = 0;
};

} // namespace gwpp::platform
