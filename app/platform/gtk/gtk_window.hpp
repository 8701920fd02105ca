/*
 * Declares the window as raw widget handles plus remembered state. Minimized state, autosave name
 * and drag region are answered from fields in this header, while the other overrides are defined
 * elsewhere. The signal handlers are public members, so free callback functions can call them.
 * Application and delegate are held by reference and must outlive the window.
 */
#pragma once
// An editor window on GTK: client-side decorations without a title bar, the web view as its
// whole content, small window buttons over the page's top-right corner.

#include "platform/window.hpp"

// Declaring the widget type here spares every includer the GTK headers.
typedef struct _GtkWidget GtkWidget;

namespace gwpp::gtk {

class GtkPlatformApplication;
class GtkFileDropWebView;

class GtkEditorWindow final : public platform::Window {
public:
    GtkEditorWindow(GtkPlatformApplication& application, const platform::WindowGeometry& geometry,
                    GtkFileDropWebView& content, platform::WindowDelegate& delegate);
    ~GtkEditorWindow() override;

    void setTitle(const std::string& title) override;
    std::string title() const override;
    bool isVisible() const override;
    bool isMiniaturized() const override { return miniaturized_; }
    bool isKey() const override;
    void deminiaturize() override;
    void makeKeyAndOrderFront() override;
    void orderFront() override;
    void orderOut() override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void fadeIn(double seconds) override;
    platform::Frame frame() const override;
    void setFrame(const platform::Frame& frame) override;
    void center() override;
    // Only stores the name; this call itself neither reads nor writes a saved frame.
    void setFrameAutosaveName(const std::string& name) override { autosaveName_ = name; }
    std::string frameAutosaveName() const override { return autosaveName_; }
    void setContent(platform::WebView& content) override;
    // Replaces the whole region, and an empty optional removes it.
    void setDragRegion(std::optional<platform::DragRegion> region) override { drag_ = region; }
    std::optional<platform::DragRegion> dragRegion() const override { return drag_; }

    GtkWidget* widget() const { return window_; }

    // Signal handlers.
    bool pressed(void* event);
    // Events are passed as void* so that no GDK type appears in this header.
    void stateChanged(void* event);
    void configured();
    bool deleteRequested();
    void becameKey();
    void resignedKey();
    bool keyPressed(void* event);

private:
    GtkPlatformApplication& application_;
    platform::WindowDelegate& delegate_;
    GtkWidget* window_ = nullptr;
    GtkWidget* content_ = nullptr;
    GtkWidget* menuButton_ = nullptr; // its box
    GtkWidget* overlay_ = nullptr;
    void connectContent();
    std::string autosaveName_;
    std::optional<platform::DragRegion> drag_;
    // isMiniaturized() answers from this flag alone, so it has to follow the real window state.
    bool miniaturized_ = false;
    platform::Frame lastFrame_;
    unsigned fadeTick_ = 0;
    long long fadeStart_ = 0;
    double fadeSeconds_ = 0;
};

} // namespace gwpp::gtk
