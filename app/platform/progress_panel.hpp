#pragma once
// A small progress panel with one Cancel button, over the window that started the work (or
// centred on its own). Escape and the window manager's close press Cancel.

#include <string>

namespace gwpp::platform {

struct ProgressPanelContent {
    std::string windowTitle; // not shown; names the panel to the desktop
    std::string title;       // the bold line
    std::string detail;      // the line under it, changed as the work goes on
    std::string accessibilityLabel;
    std::string cancelLabel = "Cancel";
    std::string iconPath;       // a picture before the texts; none when it does not load
    std::string cancelIconPath; // a picture on the button; likewise
};

class ProgressPanel {
public:
    virtual ~ProgressPanel() = default;
    virtual void setDetail(const std::string& text) = 0;
    virtual void disableCancel() = 0;
    // Orders the panel out; nothing it does afterwards reaches the caller.
    virtual void close() = 0;
};

} // namespace gwpp::platform
