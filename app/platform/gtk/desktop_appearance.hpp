#pragma once
// The desktop's light or dark preference, handed to GTK and so to the web views, whose pages
// see it as prefers-color-scheme. Followed while the application runs.

namespace gwpp::gtk {

class DesktopAppearance {
public:
    // Reads the preference now and follows its changes.
    DesktopAppearance();
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

private:
    void apply();
    void* settings_ = nullptr; // GSettings of the desktop's interface, when the desktop has one
};

} // namespace gwpp::gtk
