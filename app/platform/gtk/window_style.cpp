/*
 * Builds one CSS sheet from a fixed layout part and a dark or light colour part, and loads it into
 * a provider shared by the whole screen. The rules match by style class, so a widget picks them up
 * once it carries the class, with no call per window. State is the one static provider, which a
 * later call refills.
 */
#include "platform/gtk/window_style.hpp"

#include <gtk/gtk.h>
#include <string>

namespace gwpp::gtk {

static constexpr const char* layout =
    "window.gwpp-editor decoration, window.gwpp-editor.solid-csd decoration { box-shadow: none;"
    " border: 1px solid; margin: 0; }"
    "window.gwpp-editor.solid-csd { padding: 0; margin: 0; border: none; box-shadow: none; }"
    ".gwpp-window-buttons button { min-width: 24px; min-height: 24px; padding: 1px; margin: 0;"
    " border: none; box-shadow: none; background: transparent; }";

// The page's window and strip-edge colours; the buttons a shade stronger than its muted text.
static constexpr const char* dark_colours =
    "window.gwpp-editor, window.gwpp-editor decoration { background-color: #251c19; }"
    "window.gwpp-editor decoration { border-color: #140f0d; }"
    ".gwpp-window-buttons button { color: #c9b8a8; }"
    ".gwpp-window-buttons button:hover { background: rgba(255,255,255,0.12); }";
// Same selectors as the dark set: a load replaces the whole sheet, so a rule kept in one set only
// would fall back to the theme in the other.
static constexpr const char* light_colours =
    "window.gwpp-editor, window.gwpp-editor decoration { background-color: #efe8e1; }"
    "window.gwpp-editor decoration { border-color: #cbbcaf; }"
    ".gwpp-window-buttons button { color: #4f423b; }"
    ".gwpp-window-buttons button:hover { background: rgba(0,0,0,0.08); }";

void showWindowStyle(bool dark) {
    // One provider for the screen, for as long as the application runs.
    static GtkCssProvider* provider = nullptr;
    if (!provider) {
        provider = gtk_css_provider_new();
        // Added once, since the screen keeps the provider and follows its later reloads.
        // Application priority puts these rules above the theme's.
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string style = std::string(layout) + (dark ? dark_colours : light_colours);
    // The length -1 means the text ends at its null byte.
    gtk_css_provider_load_from_data(provider, style.c_str(), -1, nullptr);
}

} // namespace gwpp::gtk
