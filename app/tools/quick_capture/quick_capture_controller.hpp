#pragma once
// The quick capture panel's owner: its draft in the user defaults, the Keep button's state,
// and the hand-off of a kept note to the editor.

#include "platform/application.hpp"
#include "platform/capture_view.hpp"
#include "platform/user_defaults.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gwpp::quick_capture {

inline constexpr const char* draft_key = "InkhollowQuickCaptureDraft.v1";
inline constexpr const char* panel_autosave_name = "InkhollowQuickCapturePanel";
inline constexpr const char* panel_title = "Quick Capture";
inline constexpr const char* hint_text = "Save a thought, snippet, or task.";
inline constexpr const char* title_placeholder = "Title (optional)";
inline constexpr const char* title_accessibility_label = "Capture title";
inline constexpr const char* text_accessibility_label = "Capture note";
inline constexpr const char* close_label = "Close";
inline constexpr const char* keep_label = "Keep in Editor";
inline constexpr const char* idle_status =
    "Closing keeps your draft. Ctrl+Return to keep in the editor.";
inline constexpr const char* keeping_status = "Keeping note in the editor\u2026";
inline constexpr const char* keep_failed_status =
    "Could not keep this note. Your draft is kept here; try again.";

// The hand-off's answer: nothing once the note is in an editor window and saved, else the
// failure's sentence (maybe empty).
using CaptureDone = std::function<void(std::optional<std::string> error)>;
// Main thread; `done` runs once, on the main thread.
using CaptureHandOff = std::function<void(std::string name, std::string text, CaptureDone done)>;

class QuickCaptureController final : public platform::CaptureViewDelegate {
public:
    QuickCaptureController(platform::UserDefaults& defaults, CaptureHandOff onCapture);
    ~QuickCaptureController() override;

    // Builds the hidden panel once: its saved frame (else centred) and the stored draft.
    void makePanel(platform::Application& application);
    platform::CaptureView* panel() const { return panel_.get(); }
    bool keeping() const { return keeping_; }

    // Keep in Editor (or Ctrl+Return): nothing unless the text is not blank and no hand-off
    // is under way.
    void keep();

    // The panel's delegate.
    void captureEdited() override;
    void captureCloseRequested() override;
    void captureKeepRequested() override { keep(); }
    void captureFrameChanged() override;

private:
    void saveDraft();
    void updateKeepButton();
    void keepSucceeded();
    void keepFailed(const std::string& description);
    void setKeeping(bool keeping);

    platform::UserDefaults& defaults_;
    CaptureHandOff onCapture_;
    std::unique_ptr<platform::CaptureView> panel_;
    bool keeping_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace gwpp::quick_capture
