/*
 * Runs the capture panel from typing to hand-off. Edits and closing write title and text to the
 * user defaults, from which a new panel is filled, so an unfinished note comes back. Keeping locks
 * the panel and passes name and text to the callback given at construction; its answer either
 * empties and hides the panel or unlocks it with the note still there. No lock guards this state,
 * so calls and answers must share the main thread.
 */
#include "tools/quick_capture/quick_capture_controller.hpp"

#include "base/text_trim.hpp"
#include "shell/frame_autosave.hpp"
#include "tools/quick_capture/note_file_name.hpp"

namespace gwpp::quick_capture {

namespace {

// A missing draft, one that is not an object and a value that is not a string all read as empty,
// so a damaged entry leaves blank fields.
std::string draftString(const std::optional<nlohmann::json>& draft, const char* key) {
    if (!draft || !draft->is_object()) return {};
    const auto found = draft->find(key);
    return found != draft->end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

QuickCaptureController::QuickCaptureController(platform::UserDefaults& defaults,
                                               CaptureHandOff onCapture)
    : defaults_(defaults), onCapture_(std::move(onCapture)) {}

QuickCaptureController::~QuickCaptureController() {
    *alive_ = false;
}

void QuickCaptureController::makePanel(platform::Application& application) {
    if (panel_) return;
    const std::string resources = application.resourcesFolder();
    const platform::CaptureViewContent content{
        panel_title,
        panel_title,
        hint_text,
        title_placeholder,
        title_accessibility_label,
        text_accessibility_label,
        close_label,
        keep_label,
        resources + "/icons/x.png",
        resources + "/icons/file-plus.png",
    };
    panel_ = application.makeCaptureView(content, *this);
    if (!panel_) return;
    if (const auto frame = savedWindowFrame(defaults_, panel_autosave_name))
        panel_->setFrame(*frame);
    else
        panel_->center();
    const auto draft = defaults_.get(draft_key);
    panel_->setTitle(draftString(draft, "title"));
    panel_->setText(draftString(draft, "text"));
    panel_->setStatus(idle_status);
    updateKeepButton();
}

void QuickCaptureController::saveDraft() {
    if (!panel_) return;
    defaults_.set(draft_key, {{"title", panel_->title()}, {"text", panel_->text()}});
    updateKeepButton();
}

void QuickCaptureController::updateKeepButton() {
    if (!panel_) return;
    // keep() tests the same two conditions itself, because Ctrl+Return can reach it without the
    // button.
    panel_->setKeepEnabled(!keeping_ && !base::trimWhitespaceAndNewlines(panel_->text()).empty());
}

void QuickCaptureController::captureEdited() {
    saveDraft();
    panel_->setStatus(idle_status);
}

void QuickCaptureController::captureCloseRequested() {
    saveDraft();
    panel_->orderOut();
}

void QuickCaptureController::captureFrameChanged() {
    saveWindowFrame(defaults_, panel_autosave_name, panel_->frame());
}

void QuickCaptureController::setKeeping(bool keeping) {
    keeping_ = keeping;
    panel_->setEditable(!keeping);
    updateKeepButton();
}

void QuickCaptureController::keep() {
    if (!panel_ || keeping_ || base::trimWhitespaceAndNewlines(panel_->text()).empty()) return;
    // The draft is stored before the hand-off and removed on success, so a failed one loses
    // nothing.
    saveDraft();
    std::string name = noteFileName(panel_->title());
    std::string text = panel_->text();
    // Lock and status come before the call; set after it, they would overwrite the result of an
    // answer given at once.
    setKeeping(true);
    panel_->setStatus(keeping_status);
    onCapture_(std::move(name), std::move(text),
               [this, alive = alive_](std::optional<std::string> error) {
                   // The lambda shares ownership of the flag, so it can still read it once the
                   // controller is gone. This test must come before any member is touched.
                   if (!*alive) return;
                   if (error)
                       keepFailed(*error);
                   else
                       keepSucceeded();
               });
}

void QuickCaptureController::keepSucceeded() {
    defaults_.remove(draft_key);
    panel_->setTitle("");
    panel_->setText("");
    panel_->setStatus(idle_status);
    panel_->setStatusToolTip("");
    panel_->orderOut();
    // This comes last so that the button is worked out from the emptied text and stays disabled.
    setKeeping(false);
}

void QuickCaptureController::keepFailed(const std::string& description) {
    panel_->setStatus(keep_failed_status);
    panel_->setStatusToolTip(description);
    panel_->beep();
    setKeeping(false);
}

} // namespace gwpp::quick_capture
