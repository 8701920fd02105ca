#pragma once
// A file handed over from outside may name a line, as "NAME:LINE" (the way compilers and
// search tools print places). A file that is really called "NAME:LINE" keeps its name.

#include <cstddef>
#include <optional>
#include <string>

namespace gwpp::documents {

struct FileAtLine {
    std::string path;
    std::optional<std::size_t> line; // 1-based
};

// "NAME:LINE" is NAME at LINE when nothing is called "NAME:LINE" and NAME exists.
FileAtLine fileAtLine(const std::string& argument);

} // namespace gwpp::documents
