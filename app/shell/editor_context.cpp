/*
 * Keeps one editor window's state: its web view, its session with version and revision, its
 * pending tabs and its file watch. The watch reaches the page through a shared slot that
 * setWebView refills, so a replaced page gets the notices without a new watch. Changes to the
 * session or the pending tabs raise the revision.
 */
#include "shell/editor_context.hpp"

#include "tools/skyferry/skyferry_cli.hpp"

#include <utility>

namespace gwpp {

static constexpr const char* session_launcher_name = "ttyspawn";

// Holds the web view and its window weakly: a hidden window's page is not told.
static std::function<void()> diskFilesChanged(std::shared_ptr<std::weak_ptr<platform::WebView>> web,
                                              std::weak_ptr<platform::Window> window) {
    // The outer pointer shares the slot and the inner one is weak, so the callback finds the
    // current page on each call without keeping it alive.
    return [web = std::move(web), window = std::move(window)] {
        const auto page = web->lock();
        const auto host = window.lock();
        if (!page || !host) return;
        if (host->isVisible() || host->isMiniaturized())
            page->callAsyncScript(disk_files_changed_script);
    };
}

// The parameters are moved from, so later initializers and the body read the members through
// `this`.
EditorContext::EditorContext(std::string id, std::shared_ptr<platform::Window> window,
                             std::shared_ptr<platform::WebView> web, nlohmann::json session,
                             const std::string& resourcesFolder, platform::MainQueue& mainQueue)
    : id(std::move(id)), window(std::move(window)), web(std::move(web)),
      codingProcesses(resourcesFolder + "/" + session_launcher_name, {},
                      skyferry::bundleResource(resourcesFolder, skyferry::engine_script_resource)),
      session_(std::make_shared<const nlohmann::json>(std::move(session))),
      watchedPage_(std::make_shared<std::weak_ptr<platform::WebView>>(this->web)) {
    fileWatch =
        std::make_unique<FileWatch>(diskFilesChanged(watchedPage_, this->window), mainQueue);
}

void EditorContext::setWebView(std::shared_ptr<platform::WebView> next) {
    web = std::move(next);
    *watchedPage_ = web;
}

EditorContext::HeldSession EditorContext::setSession(nlohmann::json session,
                                                     std::optional<std::string> version) {
    ++sessionRevision_;
    // Returns the replaced session and version together, for putBackSession to restore. The JSON
    // is swapped as a whole, so a holder of the old pointer still sees unchanged data.
    return {std::exchange(session_, std::make_shared<const nlohmann::json>(std::move(session))),
            std::exchange(sessionVersion_, std::move(version))};
}

void EditorContext::putBackSession(HeldSession held) {
    // Counts up rather than back: from revision 5, setSession gives 6 and putting back gives 7, so
    // the number is not reused for different content.
    ++sessionRevision_;
    session_ = std::move(held.session);
    sessionVersion_ = std::move(held.version);
}

void EditorContext::setPendingTabs(std::vector<nlohmann::json> tabs) {
    pendingTabs_ = std::move(tabs);
    ++sessionRevision_;
}

void EditorContext::setFileWatching(bool enabled) {
    FileWatch* watch = fileWatch.get();
    // Only queues the refresh on the watch's own queue, so the switch may not have taken effect
    // when this returns.
    watch->queue().async([watch, enabled] { watch->refresh(enabled); });
}

} // namespace gwpp
