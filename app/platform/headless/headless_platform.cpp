/*
 * Carries out the parts of the doubles that reach a delegate or the application's lists. Bringing
 * a window to the front takes the key state from the others at once, but tells its delegate
 * through the main queue. Page messages go straight to the web view's delegate, with an answer
 * object that fills in when the reply comes.
 */
#include "platform/headless/headless_application.hpp"

#include <algorithm>
#include <fstream>

namespace gwpp::headless {

void HeadlessWindow::makeKeyAndOrderFront() {
    // Both flags are set before the hook runs, because the hook's queued check reads the key
    // state. The hook is empty for a window made without the application.
    visible_ = true, key_ = true;
    if (becameKey) becameKey(*this);
}

void HeadlessWindow::orderOut() {
    visible_ = false;
    // Comes after the window is hidden, so a delegate that looks at it during the callback sees it
    // as not visible.
    resignKey();
}

void HeadlessWindow::resignKey() {
    // A window that is not key has nothing to lose, so its delegate hears of each loss once.
    if (!key_) return;
    key_ = false;
    delegate_.windowResignedKey(*this);
}

void HeadlessWindow::setFrame(const platform::Frame& frame) {
    frame_ = frame;
    // Reported even when the frame is unchanged; the new frame is stored first, so the delegate
    // can read it back.
    delegate_.windowFrameChanged(*this);
}

static std::string fileURL(const std::string& path) {
    return "file://" + path;
}

void HeadlessWebView::loadFile(const std::string& path, const std::string& folder) {
    loadedURL = fileURL(path);
    readAccessFolder = folder;
}

std::shared_ptr<PageAnswer> HeadlessWebView::post(nlohmann::json body, bool fromMainFrame) {
    return postFrom(std::move(body), fromMainFrame, loadedURL);
}

std::shared_ptr<PageAnswer> HeadlessWebView::postFrom(nlohmann::json body, bool fromMainFrame,
                                                      std::optional<std::string> mainFrameURL) {
    // Shared with the reply callback, which may run long after this call has returned. The count
    // shows whether a message was answered more than once; the last reply's value and error stay.
    auto answer = std::make_shared<PageAnswer>();
    platform::ScriptMessage message{fromMainFrame, std::move(mainFrameURL), std::move(body)};
    delegate_.scriptMessage(
        *this, std::move(message),
        [answer](std::optional<nlohmann::json> value, std::optional<std::string> error) {
            answer->answered = true;
            ++answer->calls;
            answer->value = std::move(value);
            answer->error = std::move(error);
        });
    return answer;
}

bool HeadlessWebView::dropFiles(std::vector<std::string> paths) {
    if (paths.empty() || !openDroppedFiles_) return false;
    openDroppedFiles_(std::move(paths));
    return true;
}

std::unique_ptr<platform::WebView>
HeadlessApplication::makeWebView(platform::WebViewDelegate& delegate) {
    auto web = std::make_unique<HeadlessWebView>(delegate);
    web->forget = [this](HeadlessWebView* gone) { std::erase(webViews, gone); };
    webViews.push_back(web.get());
    return web;
}

std::unique_ptr<platform::Window>
HeadlessApplication::makeWindow(const platform::WindowGeometry& geometry, platform::WebView&,
                                platform::WindowDelegate& delegate) {
    auto window = std::make_unique<HeadlessWindow>(geometry, delegate);
    // The window system tells of the new key window a moment later, as it does for real.
    window->becameKey = [this, &delegate](HeadlessWindow& key) {
        // The others lose the key state here and now, so at most one listed window is key by the
        // time the queue runs.
        for (auto* other : windows)
            if (other != &key) other->resignKey();
        queue.post([this, &delegate, window = &key] {
            // The window may be gone by now, so the list is searched before the pointer is used.
            // If A and then B come to the front before the queue runs, A is no longer key and only
            // B is reported.
            if (std::ranges::find(windows, window) != windows.end() && window->isKey())
                delegate.windowBecameKey(*window);
        });
    };
    window->forget = [this](HeadlessWindow* gone) { std::erase(windows, gone); };
    windows.push_back(window.get());
    return window;
}

platform::Window* HeadlessApplication::keyWindow() {
    for (auto* window : windows)
        if (window->isKey()) return window;
    // No window is key, for instance after the key window was ordered out.
    return nullptr;
}

bool HeadlessApplication::setIconImage(const std::string& pngPath) {
    // An empty path is accepted without a file check. A file that cannot be opened leaves the
    // earlier icon in force.
    if (!pngPath.empty() && !std::ifstream(pngPath, std::ios::binary).good()) return false;
    iconImage = pngPath;
    return true;
}

} // namespace gwpp::headless
