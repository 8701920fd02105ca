#pragma once
// The app-wide PDF export: at most one at a time, from the save panel through rendering on
// the export queue to the commit, which puts the PDF in place only if the chosen path did not
// change meanwhile. Every request is answered once, on the main thread.

#include "platform/main_queue.hpp"
#include "platform/panels.hpp"
#include "platform/serial_queue.hpp"
#include "platform/window.hpp"
#include "tools/pdf_export/export_error.hpp"
#include "tools/pdf_export/export_progress.hpp"
#include "tools/pdf_export/export_task.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp::pdf_export {

inline constexpr std::string_view export_running_message =
    "Finish or cancel the current PDF export first.";
inline constexpr std::string_view temporary_prefix = ".glyphwick-pdf-";
inline constexpr std::chrono::seconds quit_wait{2};

using ExportReply =
    std::function<void(std::optional<nlohmann::json> value, std::optional<std::string> error)>;

struct ExportRequest {
    std::string text;
    std::string name;
    bool selection = false;
    std::string sourcePath; // may be empty
    std::shared_ptr<platform::Window> owner;
    ExportReply reply;
};

// Seams for tests.
struct ExportHooks {
    std::size_t maxPages = max_pages;
    // On the export queue, after rendering, before the final check and the commit.
    std::function<void()> beforeCommit;
};

class PDFExportService {
public:
    PDFExportService(platform::MainQueue& main, std::string resourcesFolder);
    // Stops the export and waits a short while for its job to clear its temporary folder.
    ~PDFExportService();
    PDFExportService(const PDFExportService&) = delete;
    PDFExportService& operator=(const PDFExportService&) = delete;

    bool isActive() const { return static_cast<bool>(state_->active); }
    // Stores a new task and opens the save panel; the request must have passed the checks.
    void begin(ExportRequest request, platform::Panels& panels,
               const platform::SavePanelOptions& options);
    // Quitting: stops the running export and cancels an open save panel.
    void cancel();
    // The window is closing: an export it owns stops.
    void windowClosing(const platform::Window& window);

    platform::SerialQueue& queue() { return *queue_; }
    ExportHooks hooks;

private:
    struct State {
        std::shared_ptr<ExportTask> active;
        std::shared_ptr<platform::OpenedPanel> savePanel;
        std::shared_ptr<ExportProgress> progress;
    };
    struct Jobs {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };

    void chosen(std::optional<std::string> path, const std::shared_ptr<ExportTask>& task,
                ExportRequest& request, platform::Panels& panels);

    platform::MainQueue& main_;
    std::string resourcesFolder_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace gwpp::pdf_export
