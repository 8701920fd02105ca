#pragma once
// File URLs as WebKit reports them.

#include <optional>
#include <string>
#include <string_view>

namespace gwpp {

struct FileLocation {
    std::string path;                // percent-decoded
    bool hasQueryOrFragment = false; // such a URL never names the editor page
};

// The local file a URL names, or none when it is not a file URL of this machine.
std::optional<FileLocation> parseFileURL(std::string_view url);
std::string fileURLFromPath(std::string_view path);

} // namespace gwpp
