/*
 * Keeps window state in plain members, and calls its delegate where a real window would report a
 * change, such as a new frame or lost key state. Two hooks link it to the application that made
 * it: one runs when it becomes key, the other on destruction. Without them it works alone.
 */
#pragma once
// A window that only records what is done to it.

#include "platform/window.hpp"

#include <functional>
#include <vector>

namespace gwpp::headless {

class HeadlessWindow final : public platform::Window {
public:
    // The frame starts at the origin with the requested size: 800 by 600 gives {0, 0, 800, 600}.
    // The delegate is held by reference and must outlive the window.
    HeadlessWindow(const platform::WindowGeometry& geometry, platform::WindowDelegate& delegate)
        : delegate_(delegate), frame_{0, 0, geometry.width, geometry.height} {}
    ~HeadlessWindow() override {
        // Lets the application drop its plain pointer before the memory is freed.
        if (forget) forget(this);
    }

    void setTitle(const std::string& title) override { title_ = title; }
    std::string title() const override { return title_; }
    bool isVisible() const override { return visible_; }
    bool isMiniaturized() const override { return miniaturized_; }
    bool isKey() const override { return key_; }
    void deminiaturize() override { miniaturized_ = false; }
    void makeKeyAndOrderFront() override;
    // Shows the window without making it key, so no hook runs and no other window loses the key
    // state.
    void orderFront() override { visible_ = true; }
    void orderOut() override;
    double alpha() const override { return alpha_; }
    void setAlpha(double alpha) override { alpha_ = alpha; }
    // The fade is over at once: its length is recorded and the window is opaque when the call
    // returns.
    void fadeIn(double seconds) override { fades.push_back(seconds), alpha_ = 1; }
    platform::Frame frame() const override { return frame_; }
    void setFrame(const platform::Frame& frame) override;
    void center() override { centered = true; }
    void setFrameAutosaveName(const std::string& name) override { autosaveName_ = name; }
    std::string frameAutosaveName() const override { return autosaveName_; }
    void setContent(platform::WebView& content) override { this->content = &content; }
    void setDragRegion(std::optional<platform::DragRegion> region) override { drag_ = region; }
    std::optional<platform::DragRegion> dragRegion() const override { return drag_; }

    // What a test does as the user or the window system.
    void miniaturize() {
        // Only this flag changes; the visible and key flags keep their values.
        miniaturized_ = true;
        delegate_.windowMiniaturized(*this);
    }
    void resignKey();
    // Only asks the delegate and returns its answer; the window itself stays as it is.
    bool userCloses() { return delegate_.windowShouldClose(*this); }

    std::vector<double> fades;
    platform::WebView* content = nullptr; // set when replaced
    bool centered = false;
    std::function<void(HeadlessWindow&)> becameKey; // set by the application double
    std::function<void(HeadlessWindow*)> forget;    // likewise

private:
    platform::WindowDelegate& delegate_;
    std::string title_;
    bool visible_ = false, miniaturized_ = false, key_ = false;
    double alpha_ = 1;
    platform::Frame frame_;
    std::string autosaveName_;
    std::optional<platform::DragRegion> drag_;
};

} // namespace gwpp::headless
