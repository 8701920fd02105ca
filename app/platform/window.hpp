#pragma once
// An editor window: one web view, no system title bar, shown only when revealed.

#include <optional>
#include <string>

namespace gwpp::platform {

class WebView;

// Top-left origin, in points.
struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};

// The strip of the page's own title bar by which the window can be dragged.
struct DragRegion {
    double left = 0;
    double width = 0;
};

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowFrameChanged(Window& window) = 0;
    // Answers true to let the window close; false keeps it (the delegate may hide it).
    virtual bool windowShouldClose(Window& window) = 0;
    // The window took the keyboard focus.
    virtual void windowBecameKey(Window& window) = 0;
    // The window lost the keyboard focus.
    virtual void windowResignedKey(Window& window) = 0;
    // The window was minimised.
    virtual void windowMiniaturized(Window& window) = 0;
};

class Window {
public:
    virtual ~Window() = default;

    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;

    virtual bool isVisible() const = 0;
    virtual bool isMiniaturized() const = 0;
    virtual bool isKey() const = 0;
    virtual void deminiaturize() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Animates the alpha value to 1 with an ease-out curve.
    virtual void fadeIn(double seconds) = 0;

    virtual Frame frame() const = 0;
    virtual void setFrame(const Frame& frame) = 0;
    virtual void center() = 0;
    // The name the window's frame is saved under (empty: not saved).
    virtual void setFrameAutosaveName(const std::string& name) = 0;
    virtual std::string frameAutosaveName() const = 0;

    // The window shows this web view in place of the one it showed.
    virtual void setContent(WebView& content) = 0;

    virtual void setDragRegion(std::optional<DragRegion> region) = 0;
    virtual std::optional<DragRegion> dragRegion() const = 0;
};

// What an editor window is made with.
struct WindowGeometry {
    double width = 1220;
    double height = 780;
    double minWidth = 700;
    double minHeight = 460;
};

} // namespace gwpp::platform
