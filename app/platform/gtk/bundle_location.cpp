/*
 * Turns the running program's own path into the path of the Resources folder beside its folder.
 */
#include "platform/gtk/bundle_location.hpp"

#include "base/standard_path.hpp"

#include <climits>
#include <unistd.h>

namespace gwpp::gtk {

std::string bundleResourcesFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string takes its length from the result.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "Resources";
    const std::string program(buffer, static_cast<std::size_t>(length));
    const std::string bin = program.substr(0, program.find_last_of('/'));
    return base::standardizePath(bin + "/../Resources");
}

} // namespace gwpp::gtk
