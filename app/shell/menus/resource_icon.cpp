/*
 * Finds a picture by trying its possible paths in order and taking the first that is a regular
 * file.
 */
#include "shell/menus/resource_icon.hpp"

#include <sys/stat.h>

namespace gwpp {

std::string resourceIcon(const std::string& resourcesFolder, std::string_view name) {
    if (name.empty()) return {};
    for (const std::string& folder : {resourcesFolder + "/icons/", resourcesFolder + "/"}) {
        const std::string path = folder + std::string(name) + ".png";
        struct stat info {};
        // A folder with the right name is passed over; a link to a file counts.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return {};
}

} // namespace gwpp
