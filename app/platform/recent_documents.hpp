#pragma once
// The desktop's own list of recently used files and folders, which other programs show too.
// Every call does nothing while the user has switched recent files off.

#include <string>
#include <vector>

namespace gwpp::platform {

class RecentDocuments {
public:
    virtual ~RecentDocuments() = default;
    virtual void add(const std::string& path, bool folder) = 0;
    // The entry of `from` now names `to` (a rename or a move).
    virtual void move(const std::string& from, const std::string& to, bool folder) = 0;
    virtual void remove(const std::vector<std::string>& paths) = 0;
    // Removes the entries that no other program registered.
    virtual void clearOwn() = 0;
};

} // namespace gwpp::platform
