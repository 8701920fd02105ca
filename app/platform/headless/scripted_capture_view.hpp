/*
 * Plays the capture panel in memory: the setters only store their values in public fields, while
 * the methods that play the user go on to call the delegate. A programmatic setTitle() or
 * setText() therefore sends no captureEdited(), but typing does. The delegate is held by
 * reference, so it has to outlive the view.
 */
#pragma once
// The quick capture panel as plain fields; the test types, presses and reads them.

#include "platform/capture_view.hpp"

#include <vector>

namespace gwpp::headless {

class ScriptedCaptureView final : public platform::CaptureView {
public:
    ScriptedCaptureView(platform::CaptureViewContent content,
                        platform::CaptureViewDelegate& delegate)
        : content(std::move(content)), delegate_(delegate) {}

    std::string title() const override { return titleText; }
    std::string text() const override { return noteText; }
    void setTitle(const std::string& title) override { titleText = title; }
    void setText(const std::string& text) override { noteText = text; }
    void setEditable(bool value) override { editable = value; }
    void setKeepEnabled(bool enabled) override { keepEnabled = enabled; }
    void setStatus(const std::string& text) override { status = text; }
    void setStatusToolTip(const std::string& tip) override { toolTip = tip; }
    void beep() override { ++beeps; }
    platform::Frame frame() const override { return shownFrame; }
    void setFrame(const platform::Frame& frame) override { shownFrame = frame; }
    // Only counted; shownFrame stays as it was.
    void center() override { ++centerings; }
    void present(const platform::Activation& activation) override {
        visible = true;
        // Each call adds an entry, even when the panel is already visible, so repeated activations
        // can be counted.
        presentations.push_back(activation.time);
    }
    void orderOut() override { visible = false; }
    bool isVisible() const override { return visible; }

    // What the user does; edits are refused while the fields are read-only.
    void typeTitle(const std::string& title) {
        // A refused edit changes no text and sends no captureEdited().
        if (!editable) return;
        titleText = title;
        delegate_.captureEdited();
    }
    void typeText(const std::string& text) {
        if (!editable) return;
        noteText = text;
        delegate_.captureEdited();
    }
    void pressKeep() { delegate_.captureKeepRequested(); }
    void pressClose() { delegate_.captureCloseRequested(); }
    void moveTo(const platform::Frame& frame) {
        // Stored before the delegate hears of it, so a handler that calls frame() reads the new
        // position.
        shownFrame = frame;
        delegate_.captureFrameChanged();
    }

    platform::CaptureViewContent content;
    std::string titleText, noteText, status, toolTip;
    bool editable = true;
    bool keepEnabled = true;
    bool visible = false;
    int beeps = 0;
    int centerings = 0;
    platform::Frame shownFrame{0, 0, 520, 420};
    std::vector<std::uint32_t> presentations;

private:
    platform::CaptureViewDelegate& delegate_;
};

} // namespace gwpp::headless
