/*
 * Reads and rewrites the recent lists as JSON arrays of strings under two preference keys.
 * Recording checks the whole request before it touches the store, then builds a new list from the
 * old one and sets it in one step. Removal works on the files list and writes only when an entry
 * went.
 */
#include "shell/recent_files/recent_lists.hpp"

#include "base/standard_path.hpp"

#include <algorithm>
#include <set>

namespace gwpp {

std::vector<std::string> recentList(const platform::UserDefaults& defaults, const char* key) {
    const auto stored = defaults.get(key);
    if (!stored || !stored->is_array()) return {};
    std::vector<std::string> list;
    for (const auto& entry : *stored) {
        // One foreign entry makes the whole list count as empty, so the next recording replaces it
        // with a list of just the new path.
        if (!entry.is_string()) return {};
        list.push_back(entry.get<std::string>());
    }
    return list;
}

Result<RecentChange> noteRecentPath(platform::UserDefaults& defaults,
                                    const nlohmann::json& request) {
    const Failure invalid{invalid_file_name_message, "NSCocoaErrorDomain", invalid_file_name_code};
    if (!request.is_object()) return invalid;
    const auto path = request.find("path");
    const auto kind = request.find("kind");
    if (path == request.end() || !path->is_string() || kind == request.end() || !kind->is_string())
        return invalid;
    const auto& text = path->get_ref<const std::string&>();
    const auto& kindName = kind->get_ref<const std::string&>();
    if (text.empty() || text.front() != '/' || (kindName != "file" && kindName != "folder"))
        return invalid;
    RecentChange change{text, kindName == "folder", std::nullopt};
    const auto previous = request.find("previousPath");
    if (previous != request.end() && previous->is_string())
        change.previousPath = previous->get<std::string>();

    const char* key = change.folder ? recent_folders_key : recent_files_key;
    // The new path is counted first, which leaves room for 39 older ones: with 40 stored and no
    // match among them, the last falls off. An absent previousPath is unequal to every string and
    // so drops nothing.
    nlohmann::json list = nlohmann::json::array({text});
    for (const auto& entry : recentList(defaults, key))
        if (list.size() < recent_list_limit && entry != text && entry != change.previousPath)
            list.push_back(entry);
    defaults.set(key, std::move(list));
    return change;
}

bool rewriteRecentPaths(platform::UserDefaults& defaults, const std::vector<std::string>& paths) {
    std::set<std::string> gone;
    for (const auto& path : paths)
        gone.insert(base::standardizePath(path));
    const auto old = defaults.get(recent_files_key);
    if (!old || !old->is_array()) return false;
    nlohmann::json kept = nlohmann::json::array();
    // Entries that are not strings stay as they are. Both sides are standardized, so a path stored
    // in another spelling is still found.
    for (const auto& entry : *old)
        if (!entry.is_string() || !gone.contains(base::standardizePath(entry.get<std::string>())))
            kept.push_back(entry);
    // Entries are dropped but not altered, so an equal size means an unchanged list and no write
    // is needed.
    if (kept.size() == old->size()) return false;
    defaults.set(recent_files_key, std::move(kept));
    return true;
}

} // namespace gwpp
