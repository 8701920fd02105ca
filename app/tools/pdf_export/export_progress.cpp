/*
 * Connects the progress panel with the task it reports on. Counts from the export go to the panel,
 * while Cancel and a closing owner go to the task as a stop request. finish takes the panel away
 * before the reply runs, and the methods that update the panel accept that it is gone.
 */
#include "tools/pdf_export/export_progress.hpp"

namespace gwpp::pdf_export {

std::string renderedPagesText(std::size_t count) {
    return "Rendered " + std::to_string(count) + (count == 1 ? " page…" : " pages…");
}

// The owner is held weakly, so a running export does not keep a closed window alive.
ExportProgress::ExportProgress(std::shared_ptr<ExportTask> task,
                               std::shared_ptr<platform::Window> owner)
    : task_(std::move(task)), owner_(owner) {}

void ExportProgress::show(platform::Panels& panels, const std::string& resourcesFolder) {
    platform::ProgressPanelContent content;
    content.windowTitle = progress_window_title;
    content.title = progress_title;
    content.detail = preparing_text;
    content.accessibilityLabel = progress_accessibility_label;
    content.iconPath = resourcesFolder + "/icons/document-pdf.png";
    content.cancelIconPath = resourcesFolder + "/icons/x.png";
    // The panel lives no longer than this object, which outlives every press of Cancel.
    panel_ = panels.showProgress(content, owner_.lock().get(), [this] { requestCancel(); });
}

void ExportProgress::showRenderedPages(std::size_t count) {
    // A count may arrive after Cancel was pressed; dropping it keeps the cancelling text in place.
    if (!panel_ || task_->isStopped()) return;
    panel_->setDetail(renderedPagesText(count));
}

void ExportProgress::requestCancel() {
    // The stop comes first, so it also takes effect when no panel is shown.
    task_->stop();
    if (!panel_) return;
    panel_->disableCancel();
    panel_->setDetail(cancelling_text);
}

void ExportProgress::ownerClosing() {
    task_->stop();
}

bool ExportProgress::ownedBy(const platform::Window& window) const {
    const auto owner = owner_.lock();
    // A window that is gone gives a null pointer, which matches no window.
    return owner.get() == &window;
}

void ExportProgress::finish(const std::function<void()>& reply) {
    if (panel_) panel_->close();
    panel_.reset();
    reply();
}

} // namespace gwpp::pdf_export
