/*
 * Takes the pages' requests, checks them, and runs the accepted ones one after another on the
 * serial queue, with the outcome posted back to the main queue for the reply. The job registry is
 * touched only from the main thread, by handle, the cancel calls and the posted reply, so it needs
 * no lock. Cancelling goes through the job's token and leaves the entry in place; the posted reply
 * is what removes it.
 */
#include "tools/folder_tools/folder_tools.hpp"

#include "tools/folder_tools/duplicates.hpp"
#include "tools/folder_tools/folder_tool_error.hpp"

#include <algorithm>
#include <thread>

namespace gwpp {

using namespace folder_tools;

FolderTools::FolderTools(platform::MainQueue& main, int workers)
    : main_(main), arena_(std::max(1, workers)) {}

// Runs before any member goes, so jobs still waiting in the queue find their tokens cancelled and
// are skipped.
FolderTools::~FolderTools() {
    cancelAll();
}

// hardware_concurrency may return 0 when the count is unknown, which becomes 1 worker; 16 threads
// become 8.
int FolderTools::defaultWorkers() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void FolderTools::setSeams(const base::DirectoryCalls& calls,
                           std::function<void(const char*)> stage) {
    calls_ = &calls;
    stage_ = std::move(stage);
}

void FolderTools::cancelAll() {
    for (auto& [id, job] : *jobs_)
        job.token->cancel();
}

void FolderTools::cancelJobsOf(const void* owner) {
    for (auto& [id, job] : *jobs_)
        if (job.owner == owner) job.token->cancel();
}

static nlohmann::json progressJson(const std::string& id, const FolderProgress& progress) {
    return {{"job", id},
            {"phase", progress.phase},
            {"files", progress.files},
            {"bytesDone", progress.bytesDone},
            {"bytesTotal", progress.bytesTotal}};
}

void FolderTools::handle(std::string_view action, const nlohmann::json& request, Reply reply,
                         const void* owner, Progress progress) {
    const auto checked = checkFolderRequest(
        action, request, [&](const std::string& id) { return jobs_->contains(id); });
    if (!checked) return reply(std::nullopt, checked.error());
    const FolderRequest work = *checked;
    if (work.kind == FolderRequest::Kind::cancel) {
        // A job that has already ended is no error: the cancel is answered with true either way.
        if (const auto found = jobs_->find(work.job); found != jobs_->end())
            found->second.token->cancel();
        return reply(true, std::nullopt);
    }
    FolderJob::ProgressSink sink;
    // Progress is reported from the job's side, so each state is turned into JSON there and handed
    // to the page on the main queue.
    if (progress)
        sink = [&main = main_, progress, id = work.job](const FolderProgress& state) {
            main.post([progress, state = progressJson(id, state)] { progress(state); });
        };
    auto token = std::make_shared<FolderJob>(std::move(sink));
    // Registered before it is queued, so a cancel can reach a job that is still waiting and a
    // second request with its id can be seen.
    jobs_->emplace(work.job, Registered{token, owner});
    // The posted reply may run after this object is gone; the weak pointer lets it skip the
    // removal then and still answer.
    std::weak_ptr<Jobs> registry = jobs_;
    queue_.async([this, work, token, registry, reply = std::move(reply)] {
        const JobContext context{*token, arena_, *calls_, stage_};
        Result<nlohmann::json> outcome = folderError(FolderToolError::cancelled);
        // A job cancelled while it waited does no work.
        if (!token->cancelled()) {
            if (work.kind == FolderRequest::Kind::duplicates)
                outcome = findDuplicates(work.roots[0], context);
            else if (work.kind == FolderRequest::Kind::compare)
                outcome = compareFolders(work.roots[0], work.roots[1], context);
            else
                outcome = readPair(work.pair, context);
        }
        main_.post([registry, id = work.job, outcome = std::move(outcome), reply] {
            // Removed first, so that the same UUID may start again once the reply is in.
            if (const auto jobs = registry.lock()) jobs->erase(id);
            if (outcome) return reply(outcome.value(), std::nullopt);
            reply(std::nullopt, outcome.error());
        });
    });
}

} // namespace gwpp
