#pragma once
// A web view double: records scripts and loads; a test posts page messages through it.

#include "platform/web_view.hpp"

#include <optional>
#include <string>
#include <vector>

namespace gwpp::headless {

// The answer a page received for one message.
struct PageAnswer {
    bool answered = false;
    int calls = 0;
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
};

class HeadlessWebView final : public platform::WebView {
public:
    explicit HeadlessWebView(platform::WebViewDelegate& delegate) : delegate_(delegate) {}
    ~HeadlessWebView() override {
        if (forget) forget(this);
    }

    void loadFile(const std::string& path, const std::string& readAccessFolder) override;
    void evaluateScript(const std::string& script) override { scripts.push_back(script); }
    void callAsyncScript(const std::string& body) override { asyncScripts.push_back(body); }
    void setOpenDroppedFiles(std::function<void(std::vector<std::string>)> open) override {
        openDroppedFiles_ = std::move(open);
    }
    void runEditingCommand(platform::EditingCommand command) override {
        editingCommands.push_back(command);
    }

    // The page posts `body`; the answer fills in when the native side replies.
    std::shared_ptr<PageAnswer> post(nlohmann::json body, bool fromMainFrame = true);
    std::shared_ptr<PageAnswer> postFrom(nlohmann::json body, bool fromMainFrame,
                                         std::optional<std::string> mainFrameURL);
    // The main frame finished loading the page.
    void finishLoading() { delegate_.pageFinishedLoading(*this); }
    bool navigate(const platform::NavigationRequest& request) {
        return delegate_.decideNavigation(*this, request);
    }
    // The user drops files; false when nobody took them (the page would get the drop).
    bool dropFiles(std::vector<std::string> paths);

    std::vector<std::string> scripts;
    std::vector<std::string> asyncScripts;
    std::vector<platform::EditingCommand> editingCommands;
    std::optional<std::string> loadedURL;
    std::string readAccessFolder;
    std::function<void(HeadlessWebView*)> forget; // set by the application double

private:
    platform::WebViewDelegate& delegate_;
    std::function<void(std::vector<std::string>)> openDroppedFiles_;
};

} // namespace gwpp::headless
