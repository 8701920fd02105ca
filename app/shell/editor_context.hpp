#pragma once
// The record of one editor window: the window, its web view and its own services.

#include "platform/main_queue.hpp"
#include "platform/web_view.hpp"
#include "platform/window.hpp"
#include "project/coding_processes.hpp"
#include "project/file_watch.hpp"
#include "project/git_changes.hpp"
#include "project/workspace_services.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp {

inline constexpr const char* disk_files_changed_script =
    "window.dispatchEvent(new Event('disk-files-changed'))";

class EditorContext {
public:
    EditorContext(std::string id, std::shared_ptr<platform::Window> window,
                  std::shared_ptr<platform::WebView> web, nlohmann::json session,
                  const std::string& resourcesFolder, platform::MainQueue& mainQueue);

    // Switches the file watcher on or off on its own queue; does not wait.
    void setFileWatching(bool enabled);
    // The window's page from now on; the file watcher tells this one of changes.
    void setWebView(std::shared_ptr<platform::WebView> next);

    // The window's session as the page last sent it, and the tabs handed over from other
    // windows that the page has not taken yet.
    const nlohmann::json& session() const { return *session_; }
    // The same, for work off the main queue: a session once set never changes, so a long
    // document's text is not copied for the write or the history.
    std::shared_ptr<const nlohmann::json> sharedSession() const { return session_; }
    const std::vector<nlohmann::json>& pendingTabs() const { return pendingTabs_; }
    // The page's name for the session it sent, when it named it: a file save names the text it
    // edits by it, as the text held can change while the save is on its way.
    const std::optional<std::string>& sessionVersion() const { return sessionVersion_; }
    struct HeldSession {
        std::shared_ptr<const nlohmann::json> session;
        std::optional<std::string> version;
    };
    // Answers the session it replaces, which putBackSession sets again.
    HeldSession setSession(nlohmann::json session, std::optional<std::string> version = {});
    void putBackSession(HeldSession held);
    void setPendingTabs(std::vector<nlohmann::json> tabs);
    // Changes with every change of the two above.
    std::uint64_t sessionRevision() const { return sessionRevision_; }

    // The window's session text as a save last stored it, for the revision it was made of:
    // saves reuse it while nothing changed, since sessions hold megabytes of text.
    struct StoredText {
        std::uint64_t revision = 0;
        std::shared_ptr<const std::string> text;
    };
    StoredText storedFullText, storedLayoutText;

    std::string id;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::WebView> web;
    WorkspaceServices workspace;
    std::shared_ptr<GitChanges::Bridge> gitChanges = std::make_shared<GitChanges::Bridge>();
    CodingProcesses codingProcesses;
    std::unique_ptr<FileWatch> fileWatch;
    std::vector<std::string> pendingFiles; // paths of the files waiting for the page
    bool welcomeReady = false;
    bool pageReady = false;
    bool pendingReveal = false;
    bool pendingKeyFocus = false;
    bool canSave = false;
    bool recovering = false;
    int recoveryAttempts = 0;
    double lastRecoveryAt = -std::numeric_limits<double>::infinity(); // on the main queue's clock
    std::optional<std::uint64_t> healthProbeID;
    std::optional<platform::TimerId> healthProbeTimeout;
    int healthFailures = 0;

private:
    std::shared_ptr<const nlohmann::json> session_;
    std::optional<std::string> sessionVersion_;
    std::vector<nlohmann::json> pendingTabs_;
    std::uint64_t sessionRevision_ = 1;
    // What the watcher's deliveries reach: the current page.
    std::shared_ptr<std::weak_ptr<platform::WebView>> watchedPage_;
};

} // namespace gwpp
