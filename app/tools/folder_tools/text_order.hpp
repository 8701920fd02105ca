#pragma once
// The order of paths in replies: Unicode scalar values after NFC normalisation (byte order for
// ASCII), ties between spellings broken by their bytes so that every run sorts alike.

#include <string>
#include <string_view>
#include <vector>

namespace gwpp::folder_tools {

// The NFC form, whose UTF-8 bytes sort as its scalar values.
std::string textKey(std::string_view path);

struct KeyedPath {
    std::string key;
    std::string path;
    friend bool operator<(const KeyedPath& a, const KeyedPath& b) {
        return a.key != b.key ? a.key < b.key : a.path < b.path;
    }
};

} // namespace gwpp::folder_tools
