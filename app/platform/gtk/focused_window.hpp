#pragma once
// The window a modal dialog belongs to: the active top-level window, if any.

#include <gtk/gtk.h>

namespace gwpp::gtk {

GtkWindow* focusedWindow();

} // namespace gwpp::gtk
