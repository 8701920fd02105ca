/*
 * Works out folder paths from the environment, with the home folder as the fallback base; it
 * creates nothing on disk.
 */
#include "base/xdg_folders.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace gwpp::base {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    // The entry belongs to the C library and may be overwritten by a later call, so its text is
    // copied into the returned string.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// A relative XDG value is ignored, as the base directory rules require.
static std::string baseFolder(const char* variable, const char* fallbackBelowHome) {
    // An empty value fails the slash test too and counts as unset.
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeFolder() + "/" + fallbackBelowHome;
}

std::string configFolder() {
    return baseFolder("XDG_CONFIG_HOME", ".config") + "/" + app_folder_name;
}

std::string supportFolder() {
    return baseFolder("XDG_DATA_HOME", ".local/share") + "/" + app_folder_name;
}

} // namespace gwpp::base
