#pragma once
// The order a file manager lists names in: case-insensitive, digits compared by their numeric
// value ("file2" before "file10").

#include <string>
#include <vector>

namespace gwpp::base {

// Sorts UTF-8 names stably in that order; names that are not UTF-8 compare by their bytes'
// best reading.
void sortByFileName(std::vector<std::string>& names);

} // namespace gwpp::base
