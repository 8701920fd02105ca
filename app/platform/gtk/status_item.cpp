/*
 * Shows a menu in the desktop's status area once a host for it is on the session bus. The
 * constructor only starts a name watch; its callbacks create the indicator when the watcher
 * appears, or print one message when it is absent. Once made, the indicator is kept until
 * destruction.
 */
#include "platform/gtk/status_item.hpp"

#include "platform/gtk/gtk_application.hpp"

#include <cstdio>
#include <cstring>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace gwpp::gtk {

// Sinking the floating reference makes this object the menu's owner, so the menu exists before any
// indicator does.
StatusItem::StatusItem(const platform::StatusItemContent& content, GtkWidget* menu)
    : content_(content), menu_(GTK_WIDGET(g_object_ref_sink(menu))) {
    watch_ = g_bus_watch_name(
        G_BUS_TYPE_SESSION, status_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, gpointer self) {
            static_cast<StatusItem*>(self)->watcherAppeared();
        },
        +[](GDBusConnection*, const char*, gpointer self) {
            static_cast<StatusItem*>(self)->watcherVanished();
        },
        this, nullptr);
}

StatusItem::~StatusItem() {
    // The watch ends first, so its callbacks stop before the members go.
    if (watch_) g_bus_unwatch_name(watch_);
    if (indicator_) g_object_unref(indicator_);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
}

void StatusItem::watcherVanished() {
    // The indicator re-registers by itself when a new watcher comes.
    if (indicator_ || told_) return;
    told_ = true;
    std::fprintf(stderr, "%s\n", no_status_area_message);
}

void StatusItem::watcherAppeared() {
    if (indicator_) return;
    indicator_ = app_indicator_new(application_id, "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // Loaded only to test that the picture is readable; the indicator gets a name, not these
    // pixels.
    GdkPixbuf* image = gdk_pixbuf_new_from_file(content_.iconPath.c_str(), nullptr);
    if (image) {
        g_object_unref(image);
        // By name from the folder of the picture: hosts look it up in the theme path.
        gchar* folder = g_path_get_dirname(content_.iconPath.c_str());
        gchar* file = g_path_get_basename(content_.iconPath.c_str());
        // "/usr/share/app/glyph.png" gives the folder "/usr/share/app" and the icon name "glyph".
        if (gchar* dot = std::strrchr(file, '.')) *dot = '\0';
        app_indicator_set_icon_theme_path(indicator_, folder);
        app_indicator_set_icon_full(indicator_, file, content_.title.c_str());
        g_free(file);
        g_free(folder);
    } else {
        app_indicator_set_label(indicator_, content_.fallbackLabel.c_str(),
                                content_.fallbackLabel.c_str());
    }
    app_indicator_set_title(indicator_, content_.title.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // A new indicator starts passive and is usually hidden by hosts until it is made active.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

} // namespace gwpp::gtk
