#pragma once
// The application's own folders, after the XDG base directory rules.

#include <string>

namespace gwpp::base {

inline constexpr const char* app_folder_name = "Inkhollow++";

// $HOME when it is absolute, else the password entry's home, else "/".
std::string homeFolder();
// $XDG_CONFIG_HOME/Inkhollow++ (default ~/.config/Inkhollow++): user defaults, key material.
std::string configFolder();
// $XDG_DATA_HOME/Inkhollow++ (default ~/.local/share/Inkhollow++): session and support files.
std::string supportFolder();

} // namespace gwpp::base
