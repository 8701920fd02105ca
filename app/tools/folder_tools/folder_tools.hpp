#pragma once
// The app-wide folder tools: the jobs the pages start, cancel and name by UUID, one at a time
// on their serial queue, each spreading its reads over one shared worker arena.

#include "platform/main_queue.hpp"
#include "platform/serial_queue.hpp"
#include "tools/folder_tools/folder_requests.hpp"
#include "tools/folder_tools/job_context.hpp"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp {

class FolderTools {
public:
    // Called once per request, on the main thread.
    using Reply = std::function<void(std::optional<nlohmann::json>, std::optional<std::string>)>;
    // {job, phase, files, bytesDone, bytesTotal}, on the main thread.
    using Progress = std::function<void(nlohmann::json)>;

    explicit FolderTools(platform::MainQueue& main, int workers = defaultWorkers());
    // Quitting: every job is cancelled; the queue then finishes what it holds.
    ~FolderTools();

    static int defaultWorkers();

    // Main thread. A request of one of the three actions; `owner` names the page that sent it.
    void handle(std::string_view action, const nlohmann::json& request, Reply reply,
                const void* owner, Progress progress = {});
    // The page was replaced or closed: nobody else could use its jobs' results.
    void cancelJobsOf(const void* owner);
    void cancelAll();
    std::size_t runningJobs() const { return jobs_->size(); }

    // Tests: the system calls, and a hook between stages of every job.
    void setSeams(const base::DirectoryCalls& calls, std::function<void(const char*)> stage = {});

private:
    struct Registered {
        std::shared_ptr<folder_tools::FolderJob> token;
        const void* owner;
    };
    using Jobs = std::map<std::string, Registered>;

    platform::MainQueue& main_;
    std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
    const base::DirectoryCalls* calls_ = &base::systemDirectoryCalls();
    std::function<void(const char*)> stage_;
    tbb::task_arena arena_;
    // Last, so that it stops (running what it holds) before the arena goes.
    platform::SerialQueue queue_{"folder-tools"};
};

} // namespace gwpp
