/*
 * Turns the desktop's colour scheme into GTK's dark theme preference and the windows' own style.
 * The constructor and the change signal both go through apply(), which reads the setting afresh.
 */
#include "platform/gtk/desktop_appearance.hpp"

#include "platform/gtk/window_style.hpp"

#include <gtk/gtk.h>

namespace gwpp::gtk {

static constexpr const char* interface_schema = "org.gnome.desktop.interface";
static constexpr const char* scheme_key = "color-scheme";

// Without the desktop's setting the windows keep their own dark look.
DesktopAppearance::DesktopAppearance() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // g_settings_new ends the program when the schema is not installed, and so does reading a key
    // it lacks; both are looked up first.
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, interface_schema, TRUE) : nullptr;
    if (schema && g_settings_schema_has_key(schema, scheme_key)) {
        settings_ = g_settings_new(interface_schema);
        g_signal_connect_swapped(settings_, "changed::color-scheme",
                                 G_CALLBACK(+[](DesktopAppearance* self) { self->apply(); }), this);
    }
    if (schema) g_settings_schema_unref(schema);
    apply();
}

DesktopAppearance::~DesktopAppearance() {
    if (!settings_) return;
    // The handler carries this object's address, and the settings object could outlive the
    // reference dropped next.
    g_signal_handlers_disconnect_by_data(settings_, this);
    g_object_unref(settings_);
}

// "prefer-dark" is dark; "default" (the desktop's light look) and "prefer-light" are light.
void DesktopAppearance::apply() {
    bool dark = true;
    if (settings_) {
        gchar* scheme = g_settings_get_string(static_cast<GSettings*>(settings_), scheme_key);
        dark = g_strcmp0(scheme, "prefer-dark") == 0;
        g_free(scheme);
    }
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    showWindowStyle(dark);
}

} // namespace gwpp::gtk
