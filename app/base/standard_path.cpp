/*
 * Splits a path at slashes, keeps the components as a stack of views into the input, and joins
 * them again behind slashes.
 */
#include "base/standard_path.hpp"

#include <vector>

namespace gwpp::base {

std::string standardizePath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto part =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..") {
            // With nothing left to pop the path stays at the root: "/../b" gives "/b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

} // namespace gwpp::base
