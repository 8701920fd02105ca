#pragma once
// The editor windows' own GTK parts (their background and edge, the window buttons over the
// page's title strip) in the page's dark or light colours.

namespace gwpp::gtk {

// Installs the style for the default screen at the first call; later calls switch its colours.
void showWindowStyle(bool dark);

} // namespace gwpp::gtk
