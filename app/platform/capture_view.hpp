#pragma once
// The quick capture panel: a small window above the others with a title field, a plain text
// area, a status line and the Close and Keep buttons. It only shows; its owner decides.

#include "platform/activation.hpp"
#include "platform/window.hpp"

#include <string>

namespace gwpp::platform {

// The panel's fixed texts and pictures, given once when it is made.
struct CaptureViewContent {
    std::string windowTitle;
    std::string heading;
    std::string hint;
    std::string titlePlaceholder;
    std::string titleAccessibilityLabel;
    std::string textAccessibilityLabel;
    std::string closeLabel;
    std::string keepLabel;
    std::string closeIconPath; // none when it does not load
    std::string keepIconPath;  // likewise
};

class CaptureViewDelegate {
public:
    virtual ~CaptureViewDelegate() = default;
    // The user changed the title or the text.
    virtual void captureEdited() = 0;
    // Close, Escape or the window manager's close: the panel stays until it is ordered out.
    virtual void captureCloseRequested() = 0;
    // Keep in Editor or Ctrl+Return, whether or not the button is enabled.
    virtual void captureKeepRequested() = 0;
    // The user moved or resized the panel.
    virtual void captureFrameChanged() = 0;
};

class CaptureView {
public:
    virtual ~CaptureView() = default;

    virtual std::string title() const = 0;
    virtual std::string text() const = 0;
    // Neither tells the delegate.
    virtual void setTitle(const std::string& title) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void setKeepEnabled(bool enabled) = 0;
    virtual void setStatus(const std::string& text) = 0;
    // The status line's tool tip; empty removes it.
    virtual void setStatusToolTip(const std::string& toolTip) = 0;
    virtual void beep() = 0;

    virtual Frame frame() const = 0;
    virtual void setFrame(const Frame& frame) = 0;
    virtual void center() = 0;

    // Front and key, the text area focused; `activation` lets the desktop give it the focus.
    virtual void present(const Activation& activation) = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

} // namespace gwpp::platform
