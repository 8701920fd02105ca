/*
 * Turns a JSON request into a checked request or a failure with a fixed message, without starting
 * anything. The job identifier comes first and is brought to one spelling, because the running
 * check looks it up by that text. A cancel needs nothing more, while a read or a scan must name a
 * job that isn't running and then pass the checks of its own fields.
 */
#include "tools/folder_tools/folder_requests.hpp"

#include <algorithm>
#include <uuid/uuid.h>

namespace gwpp::folder_tools {

bool isFolderToolAction(std::string_view action) {
    return std::ranges::find(folder_tool_actions, action) != std::end(folder_tool_actions);
}

static std::optional<std::string> canonicalJob(const nlohmann::json& request) {
    const auto found = request.find("job");
    if (found == request.end() || !found->is_string()) return std::nullopt;
    const auto& text = found->get_ref<const std::string&>();
    uuid_t parsed;
    if (text.size() != 36 || uuid_parse(text.c_str(), parsed) != 0) return std::nullopt;
    // Room for 36 characters and the terminating zero.
    char canonical[37];
    uuid_unparse_lower(parsed, canonical);
    return std::string(canonical);
}

static std::optional<std::string> textField(const nlohmann::json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

Result<FolderRequest> checkFolderRequest(std::string_view action, const nlohmann::json& request,
                                         const std::function<bool(const std::string&)>& running) {
    const auto job = canonicalJob(request);
    if (!job) return fail(invalid_job_message);
    FolderRequest checked{FolderRequest::Kind::cancel, *job, {}, {}};
    // Returned before the running test, since a cancel is aimed at a job that may well be running.
    if (action == "folderToolsCancel") return checked;
    if (running(*job)) return fail(already_running_message);
    if (action == "folderToolsReadPair") {
        // Fields and keys are matched by index, so both arrays must keep the same order.
        std::string* fields[] = {&checked.pair.left, &checked.pair.right, &checked.pair.path,
                                 &checked.pair.leftRevision, &checked.pair.rightRevision};
        const char* keys[] = {"left", "right", "path", "leftRevision", "rightRevision"};
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            auto text = textField(request, keys[i]);
            if (!text) return fail(choose_pair_message);
            *fields[i] = std::move(*text);
        }
        checked.kind = FolderRequest::Kind::readPair;
        return checked;
    }
    const auto roots = request.find("roots");
    const auto mode = textField(request, "mode");
    if (roots == request.end() || !roots->is_array() || !mode ||
        !std::ranges::all_of(*roots, [](const auto& root) { return root.is_string(); }))
        return fail(choose_folder_message);
    checked.roots = roots->get<std::vector<std::string>>();
    // Mode and root count must agree. An empty roots array passes the type test above and is
    // turned down here.
    if (*mode == "duplicates" && checked.roots.size() == 1)
        checked.kind = FolderRequest::Kind::duplicates;
    else if (*mode == "compare" && checked.roots.size() == 2)
        checked.kind = FolderRequest::Kind::compare;
    else
        return fail(choose_two_message);
    return checked;
}

} // namespace gwpp::folder_tools
