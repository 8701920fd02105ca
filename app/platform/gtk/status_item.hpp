#pragma once
// The status item as a StatusNotifierItem (ayatana-appindicator). It exists only while the
// session bus has a StatusNotifierWatcher; without one a line on stderr says so once, and
// the item is made when a watcher appears.

#include "platform/menus.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _AppIndicator AppIndicator;

namespace gwpp::gtk {

inline constexpr const char* status_watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr const char* no_status_area_message =
    "glyphwick++: no status area on this desktop; the status item appears when one starts.";

class StatusItem {
public:
    // Takes the menu (a floating GtkMenu).
    StatusItem(const platform::StatusItemContent& content, GtkWidget* menu);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    void watcherAppeared();
    void watcherVanished();

private:
    platform::StatusItemContent content_;
    GtkWidget* menu_ = nullptr;
    AppIndicator* indicator_ = nullptr;
    unsigned watch_ = 0;
    bool told_ = false;
};

} // namespace gwpp::gtk
