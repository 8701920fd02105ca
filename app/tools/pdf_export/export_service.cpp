/*
 * Runs an export from the save panel to the reply. begin opens the panel, chosen checks the answer
 * and queues the job, and runExport renders, tags and commits the file on the export queue.
 * Progress and the final outcome return through the main queue, where the panel is updated and the
 * request answered. state_ tells late callbacks by weak pointer whether the service still exists,
 * and jobs_ is shared with the job so that its count outlives the service.
 */
#include "tools/pdf_export/export_service.hpp"

#include "base/file_errors.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "base/random_uuid.hpp"
#include "base/remove_tree.hpp"
#include "tools/pdf_export/actual_text.hpp"
#include "tools/pdf_export/destination_stamp.hpp"
#include "tools/pdf_export/render_pages.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace gwpp::pdf_export {

namespace {

using nlohmann::json;

const json cancelled_reply = {{"cancelled", true}};

// One of the two is set: a value for success or cancelling, an error text for the rest.
struct Outcome {
    std::optional<json> value;
    std::optional<std::string> error;
};

Outcome outcomeOf(const Failure& failure) {
    // Cancelling is the user's own choice, so the page gets it as a value and not as an error.
    if (is(failure, ExportError::cancelled)) return {cancelled_reply, std::nullopt};
    return {std::nullopt, failure.message};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The job on the export queue: render into a private folder beside the destination, tag and
// count, then commit under the task's lock.
Outcome runExport(const ExportRequest& request, const std::string& destination,
                  const std::optional<Stamp>& stamp, ExportTask& task, ExportHooks hooks,
                  const std::function<void(std::size_t)>& progress) {
    std::string pattern = folderOf(destination);
    // No second slash is added under the root folder. mkdtemp then writes the final name over the
    // six X characters in place. Being beside the destination keeps the later rename on one file
    // system.
    pattern += (pattern == "/" ? "" : "/") + std::string(temporary_prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return outcomeOf(base::writeFailure(errno, destination));
    const std::string folder = pattern;
    const std::string name = base::upperCaseUuid();
    // Each return below goes through here, so the folder with its unfinished files is removed on
    // success and failure alike.
    const auto finished = [&](Outcome outcome) {
        base::removeTree(folder);
        return outcome;
    };

    RenderOptions options;
    options.maxPages = hooks.maxPages;
    options.progress = progress;
    auto rendered =
        renderPages({request.text, request.name, request.selection, folder + "/" + name + ".pdf"},
                    task, options);
    if (!rendered) return finished(outcomeOf(rendered.failure()));
    // A replaced file passes its permissions on to the new one.
    const mode_t mode = stamp ? stamp->mode : newFileMode();
    const std::string tagged = folder + "/" + name + "-tagged.pdf";
    auto pages = tagActualText(folder + "/" + name + ".pdf", tagged, *rendered, mode);
    if (!pages) return finished(outcomeOf(pages.failure()));
    // A last check that the pages in the written file are those that were laid out.
    if (*pages != rendered->pageEnds.size())
        return finished(outcomeOf(failure(ExportError::renderFailed)));
    if (hooks.beforeCommit) hooks.beforeCommit();
    {
        // The stop check and the commit share one hold of the lock. If it were released between
        // them, a stop could be accepted and the file still be replaced.
        std::lock_guard hold(task.lock);
        if (task.stoppedLocked()) return finished(outcomeOf(failure(ExportError::cancelled)));
        auto committed = commit(destination, stamp, tagged);
        if (!committed) return finished(outcomeOf(committed.failure()));
    }
    return finished(
        {json{{"path", base::pathForPage(destination)}, {"pages", *pages}}, std::nullopt});
}

} // namespace

PDFExportService::PDFExportService(platform::MainQueue& main, std::string resourcesFolder)
    : main_(main), resourcesFolder_(std::move(resourcesFolder)),
      queue_(std::make_unique<platform::SerialQueue>("pdf-export")) {}

PDFExportService::~PDFExportService() {
    // The running export is asked to stop first, so that the wait below is usually short.
    if (state_->active) state_->active->stop();
    std::unique_lock hold(jobs_->mutex);
    if (!jobs_->idle.wait_for(hold, quit_wait, [&] { return jobs_->running == 0; })) {
        // The process is ending: a job that did not stop in time is left to end with it.
        [[maybe_unused]] auto* abandoned = queue_.release();
    }
}

void PDFExportService::begin(ExportRequest request, platform::Panels& panels,
                             const platform::SavePanelOptions& options) {
    auto task = std::make_shared<ExportTask>();
    // Set before the panel opens, so that cancel can already stop the task while the user is
    // choosing.
    state_->active = task;
    auto owned = std::make_shared<ExportRequest>(std::move(request));
    platform::Window* owner = owned->owner.get();
    // The panel may answer after the service is gone. The callback tests this pointer before it
    // uses this, and in that case replies as cancelled from the request it shares.
    std::weak_ptr<State> alive = state_;
    state_->savePanel = panels.beginSave(
        options, owner, [this, alive, task, owned, &panels](std::optional<std::string> path) {
            if (alive.expired()) return owned->reply(cancelled_reply, std::nullopt);
            chosen(std::move(path), task, *owned, panels);
        });
}

void PDFExportService::chosen(std::optional<std::string> path,
                              const std::shared_ptr<ExportTask>& task, ExportRequest& request,
                              platform::Panels& panels) {
    state_->savePanel.reset();
    const auto answer = [&](std::optional<json> value, std::optional<std::string> error) {
        // Cleared before the reply, so that a new export begun from within it is not wiped out
        // afterwards.
        state_->active.reset();
        request.reply(std::move(value), std::move(error));
    };
    if (!path || path->empty() || !base::isAbsolutePath(*path) || task->isStopped())
        return answer(cancelled_reply, std::nullopt);

    // Links are followed once, here. The stamp and the rename then deal with the real file, and a
    // link chosen by the user stays a link.
    const std::string destination = base::resolveLinks(*path);
    auto stamp = destinationStamp(destination);
    if (!stamp) return answer(std::nullopt, stamp.error());
    if (!request.sourcePath.empty()) {
        const std::string source = base::resolveLinks(base::pathFromPage(request.sourcePath));
        if (source == destination)
            return answer(std::nullopt, std::string(textOf(ExportError::sourceProtected)));
        // Two different paths can be hard links to one file, which shows as the same device and
        // inode. A source that is missing or cannot be examined does not stop the export.
        auto sourceStamp = destinationStamp(source);
        if (sourceStamp && *sourceStamp && *stamp && (*sourceStamp)->device == (**stamp).device &&
            (*sourceStamp)->inode == (**stamp).inode)
            return answer(std::nullopt, std::string(textOf(ExportError::sourceProtected)));
    }

    auto progress = std::make_shared<ExportProgress>(task, request.owner);
    state_->progress = progress;
    progress->show(panels, resourcesFolder_);

    {
        // Counted before the job is queued; otherwise the destructor could see zero while a job is
        // waiting.
        std::lock_guard hold(jobs_->mutex);
        ++jobs_->running;
    }
    // request is moved from here on, so answer must not be called below this line.
    auto job = std::make_shared<ExportRequest>(std::move(request));
    std::weak_ptr<State> alive = state_;
    platform::MainQueue& main = main_;
    // The job captures no this, only values, shared pointers and the main queue, because it can
    // outlast the service.
    queue_->async([job, destination, stamp = *stamp, task, hooks = hooks, progress, alive, &main,
                   jobs = jobs_] {
        const auto shown = [&main, progress](std::size_t count) {
            // The count is made on the export queue, but the panel may only be touched on the main
            // thread.
            main.post([progress, count] { progress->showRenderedPages(count); });
        };
        Outcome outcome = runExport(*job, destination, stamp, *task, hooks, shown);
        main.post([job, progress, alive, outcome] {
            progress->finish([&] {
                // The state is cleared only if the service still exists; the reply is sent either
                // way.
                if (const auto state = alive.lock()) {
                    state->active.reset();
                    state->progress.reset();
                }
                job->reply(outcome.value, outcome.error);
            });
        });
        // Counted down last, after the final use of the main queue, so that a destructor waiting
        // for zero does not return too early.
        std::lock_guard hold(jobs->mutex);
        --jobs->running;
        jobs->idle.notify_all();
    });
}

void PDFExportService::cancel() {
    if (state_->active) state_->active->stop();
    // The local copy keeps the panel alive during the call, even if its callback resets savePanel.
    if (auto panel = state_->savePanel) panel->cancel();
}

void PDFExportService::windowClosing(const platform::Window& window) {
    // Only the window that owns the running export stops it; closing another one has no effect.
    if (state_->progress && state_->progress->ownedBy(window)) state_->progress->ownerClosing();
}

} // namespace gwpp::pdf_export
