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
    using AsyncDone =
        std::function<void(std::optional<std::string> json, std::optional<std::string> error)>;
    void callAsyncFunction(const std::string& body, AsyncDone done) override {
        asyncScripts.push_back(body);
        asyncCalls.push_back(std::move(done));
    }
    void takeSnapshot(int width, platform::SnapshotDone done) override {
        snapshotWidths.push_back(width);
        snapshots.push_back(std::move(done));
    }
    bool isLoading() const override { return loading; }
    void stopLoading() override { loading = false; }
    void detachDelegate() override { detached = true; }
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
    void finishLoading() {
        loading = false;
        if (!detached) delegate_.pageFinishedLoading(*this);
    }
    void terminateWebProcess() {
        if (!detached) delegate_.webProcessTerminated(*this);
    }
    // The page answers the oldest waiting asynchronous call.
    void answerAsync(std::optional<std::string> json, std::optional<std::string> error = {}) {
        AsyncDone done = std::move(asyncCalls.front());
        asyncCalls.erase(asyncCalls.begin());
        done(std::move(json), std::move(error));
    }
    // The oldest waiting snapshot is answered.
    void answerSnapshot(std::optional<platform::RgbaImage> image,
                        std::optional<std::string> error = {}) {
        platform::SnapshotDone done = std::move(snapshots.front());
        snapshots.erase(snapshots.begin());
        done(std::move(image), std::move(error));
    }
    void failLoad(const std::string& description) {
        loading = false;
        if (!detached) delegate_.navigationFailed(*this, description);
    }
    bool navigate(const platform::NavigationRequest& request) {
        return delegate_.decideNavigation(*this, request);
    }
    // The user drops files; false when nobody took them (the page would get the drop).
    bool dropFiles(std::vector<std::string> paths);

    std::vector<std::string> scripts;
    std::vector<std::string> asyncScripts;
    std::vector<platform::EditingCommand> editingCommands;
    std::vector<AsyncDone> asyncCalls;             // waiting for the page's answer
    std::vector<platform::SnapshotDone> snapshots; // waiting for their picture
    std::vector<int> snapshotWidths;
    bool loading = true;
    bool detached = false;
    std::optional<std::string> loadedURL;
    std::string readAccessFolder;
    std::function<void(HeadlessWebView*)> forget; // set by the application double

private:
    platform::WebViewDelegate& delegate_;
    std::function<void(std::vector<std::string>)> openDroppedFiles_;
};

} // namespace gwpp::headless
