#pragma once
// The panel that counts rendered pages and offers Cancel, and what its texts say.

#include "platform/panels.hpp"
#include "platform/window.hpp"
#include "tools/pdf_export/export_task.hpp"

#include <functional>
#include <memory>
#include <string>

namespace gwpp::pdf_export {

inline constexpr const char* progress_title = "Exporting PDF…";
inline constexpr const char* progress_window_title = "Exporting PDF";
inline constexpr const char* preparing_text = "Preparing pages…";
inline constexpr const char* cancelling_text = "Cancelling…";
inline constexpr const char* progress_accessibility_label = "PDF export progress";

// "Rendered 1 page…", "Rendered 2 pages…".
std::string renderedPagesText(std::size_t count);

class ExportProgress {
public:
    ExportProgress(std::shared_ptr<ExportTask> task, std::shared_ptr<platform::Window> owner);
    // Main thread.
    void show(platform::Panels& panels, const std::string& resourcesFolder);
    void showRenderedPages(std::size_t count);
    // Cancel, Escape or the panel's close.
    void requestCancel();
    // The owner window is closing: the export stops, the text stays.
    void ownerClosing();
    bool ownedBy(const platform::Window& window) const;
    // Closes the panel, then runs reply.
    void finish(const std::function<void()>& reply);

private:
    std::shared_ptr<ExportTask> task_;
    std::weak_ptr<platform::Window> owner_;
    std::unique_ptr<platform::ProgressPanel> panel_;
};

} // namespace gwpp::pdf_export
