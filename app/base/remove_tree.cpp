/*
 * Walks a tree with nftw and removes its entries, children before their folder.
 */
#include "base/remove_tree.hpp"

#include <ftw.h>
#include <stdio.h>

namespace gwpp::base {

void removeTree(const std::string& path) {
    ::nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int, struct FTW*) {
            ::remove(entry);
            // Zero keeps the walk going after a failed removal.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

} // namespace gwpp::base
