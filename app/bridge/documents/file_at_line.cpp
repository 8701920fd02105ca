/*
 * Splits "NAME:LINE" at its last colon and asks the file system which reading is meant; in doubt
 * the argument stays a plain path.
 */
#include "bridge/documents/file_at_line.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace gwpp::documents {

namespace {

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

FileAtLine fileAtLine(const std::string& argument) {
    const auto colon = argument.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == argument.size())
        return {argument, std::nullopt};
    const std::string digits = argument.substr(colon + 1);
    // More than nine digits is no line number of a file that can be opened.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {argument, std::nullopt};
    std::string path = argument.substr(0, colon);
    if (exists(argument) || !exists(path)) return {argument, std::nullopt};
    const std::size_t line = std::stoul(digits);
    // Lines count from 1, so "a.txt:0" opens a.txt without a line.
    return {std::move(path), line == 0 ? std::nullopt : std::optional(line)};
}

} // namespace gwpp::documents
