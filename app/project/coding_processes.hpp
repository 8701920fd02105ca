#pragma once
// The window's process runner: terminals, project commands and debug adapters started through
// the session launcher, fed and read by the page's polls. All its state lives on its queue.

#include "base/result.hpp"
#include "platform/serial_queue.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace gwpp {

class CodingProcesses {
public:
    // homeFolder empty: the user's home folder. skyferryEngineScript: the bundle's agent
    // engine script, when it ships.
    explicit CodingProcesses(std::string sessionLauncher, std::string homeFolder = {},
                             std::optional<std::string> skyferryEngineScript = {});
    // Kills what still runs and reaps it off this thread.
    ~CodingProcesses();
    CodingProcesses(const CodingProcesses&) = delete;
    CodingProcesses& operator=(const CodingProcesses&) = delete;

    const std::string& sessionLauncher() const { return launcher_; }
    // The runner's own queue: its sessions are served there, one request at a time.
    platform::SerialQueue& queue() { return *queue_; }

    // codingStart, codingWrite, codingPoll, codingResize, codingStop.
    static bool isRequestAction(std::string_view action);
    // On the queue. projectFolder: the window's first root, for requests that came through
    // the project settings.
    Result<nlohmann::json> handle(const std::string& action, const nlohmann::json& request,
                                  const std::optional<std::string>& projectFolder);
    using Answer = std::function<void(Result<nlohmann::json>)>;
    // As handle, on the queue, answered now or later: a poll with "wait" (whole milliseconds,
    // 1 to 1000) that finds nothing to report is held, without holding up the queue, until
    // output comes, the process ends or the time is up. One poll is held per session.
    void serve(const std::string& action, const nlohmann::json& request,
               const std::optional<std::string>& projectFolder, Answer answer);

    // Window hidden or quitting. From any thread but the queue: kills every session and
    // forgets it; returns the pids that still ran, for reapBlocking.
    std::vector<pid_t> closeAll();
    // Waits until the pid has ended.
    static void reapBlocking(pid_t pid);
    // closeAll, then one detached waiter per killed child, so the caller never waits.
    void shutDown();

private:
    struct Core;
    std::string launcher_;
    std::unique_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<Core> core_;
};

} // namespace gwpp
