#pragma once
// Lenient readers of a workspace request: a key that is missing or of another type is absent.

#include "base/page_path.hpp"
#include "base/path_util.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::project {

// The key's text, or null when it is absent or not a string.
inline const std::string* stringArg(const nlohmann::json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// The key's text, the empty text when it is absent.
inline std::string stringOrEmpty(const nlohmann::json& request, const char* key) {
    const std::string* value = stringArg(request, key);
    return value ? *value : std::string();
}

// A path the page sent, back to its bytes; nothing when absent or not a string.
inline std::optional<std::string> pathArg(const nlohmann::json& request, const char* key) {
    const std::string* value = stringArg(request, key);
    if (value == nullptr) return std::nullopt;
    return base::pathFromPage(*value);
}

// The key's path under rule A (any absolute path, standardised).
inline Result<std::string> validPathArg(const nlohmann::json& request, const char* key) {
    const auto path = pathArg(request, key);
    return base::validatePath(path ? &*path : nullptr);
}

// A path as the page holds it.
inline std::string pagePath(const std::string& path) {
    return base::pathForPage(path);
}

// The whole list when every element is a string, else the empty list.
inline std::vector<std::string> stringListArg(const nlohmann::json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_array()) return {};
    std::vector<std::string> list;
    for (const auto& item : *found) {
        if (!item.is_string()) return {};
        list.push_back(item.get<std::string>());
    }
    return list;
}

// A list of paths the page sent, each back to its bytes.
inline std::vector<std::string> pathListArg(const nlohmann::json& request, const char* key) {
    auto list = stringListArg(request, key);
    for (auto& path : list)
        path = base::pathFromPage(path);
    return list;
}

} // namespace gwpp::project
