#pragma once
// The watcher of a window's open files. It watches the folders that hold them, plus a
// one-second tick that notices folders appearing, vanishing or being replaced, and calls
// `changed` on the main queue 100 ms after something relevant happened. It does not say which
// file changed: the page looks for itself.

#include "platform/file_events.hpp"
#include "platform/main_queue.hpp"
#include "platform/queue_timers.hpp"
#include "platform/serial_queue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gwpp {

inline constexpr const char* file_watcher_closed_message = "The file watcher is closed.";
inline constexpr const char* invalid_watch_path_message = "Invalid file watch path.";

class FileWatch {
public:
    struct Configuration {
        std::set<std::string> roots;   // outermost resolved folders of the watched files
        std::set<std::string> targets; // the watched files as the event stream names them
        std::map<std::string, std::string> parents; // folder → "device:inode" or "missing"
        bool operator==(const Configuration&) const = default;
    };

    // Without events or timers, inotify and the watcher's own queue serve.
    FileWatch(std::function<void()> changed, platform::MainQueue& main,
              std::unique_ptr<platform::FileEventSource> events = nullptr,
              platform::QueueTimers* timers = nullptr);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    platform::SerialQueue& queue() { return *queue_; }

    // The rest runs on queue().
    // Watches exactly these files (absolute paths); the empty list ends watching.
    std::optional<std::string> watch(const std::vector<std::string>& paths);
    // Off while the window is hidden; on again tells the page once to look.
    void refresh(bool enabled);
    // Final: later lists are refused.
    void close();

    bool enabled() const { return enabled_; }
    const std::vector<std::string>& files() const { return files_; }
    const Configuration& configuration() const { return configuration_; }
    std::uint64_t revision() const { return revision_; }
    // Calls `changed` now, on the main queue; the watcher's deliveries end here.
    void notifyChanged() const {
        if (changed_) changed_();
    }

    // The configuration for these files, and the folders a stream must watch for it (every
    // group's folder, also those inside another root, since events do not reach below).
    static Configuration checkTargets(const std::vector<std::string>& files,
                                      std::vector<std::string>* watchFolders = nullptr);
    // A batch from the stream made at streamRevision.
    void matchesWatched(std::uint64_t streamRevision,
                        const std::vector<platform::FileEvent>& batch);

private:
    struct Delivery {
        std::mutex lock;
        bool active = true;
        bool queued = false; // a call of `changed` is on its way to the main queue
    };

    void stop();
    void restartStream();
    void scheduleCheck();
    void deliver(std::shared_ptr<Delivery> delivery);
    void fallbackTick();
    // Retires the current delivery; true when it still had a call on its way.
    bool retire();

    std::function<void()> changed_;
    platform::MainQueue& main_;
    std::unique_ptr<platform::FileEventSource> events_;
    platform::QueueTimers* timers_;
    std::vector<std::string> files_;
    Configuration configuration_;
    std::unique_ptr<platform::FileEventStream> stream_;
    std::optional<platform::QueueTimers::TimerId> fallback_;
    std::optional<platform::QueueTimers::TimerId> notification_;
    std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
    std::uint64_t revision_ = 0;
    bool enabled_ = true;
    bool closed_ = false;
    // Last, so that it stops (running what is queued) before the fields above go.
    std::unique_ptr<platform::SerialQueue> queue_ =
        std::make_unique<platform::SerialQueue>("file-watch");
};

} // namespace gwpp
