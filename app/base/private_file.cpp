#include "base/private_file.hpp"

#include "base/atomic_file_writer.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace gwpp::base {

bool makePrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makePrivateFolder(folder.substr(0, slash)))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Through the application's one file writer: 0600 from creation, and a link at the path is
// replaced rather than followed, since these files belong to the application's own store.
std::string writePrivateFile(const std::string& path, std::string_view bytes) {
    WriteOptions options;
    options.mode = 0600;
    options.followSymlink = false;
    auto written = writeFileAtomically(path, bytes, options);
    return written ? std::string() : written.error();
}

} // namespace gwpp::base
