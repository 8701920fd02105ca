/*
 * Answers status and diff requests, and lets a diff through only for a file that the last status
 * listed. Each status reply is copied into changes_ under its repository root and file path; a
 * diff finds its row there and takes a rename's old path from it, not from the request. A status
 * therefore has to come before any diff.
 */
#include "project/git_changes.hpp"

#include "base/app_error.hpp"
#include "base/child_process.hpp"
#include "project/git/git_diff.hpp"
#include "project/git/git_status.hpp"

namespace gwpp::GitChanges {

using nlohmann::json;

json Bridge::handle(const std::string& action, const json& request, const git::Runner& runner,
                    const std::string& temporaryFolder) {
    if (action == "gitStatus") {
        // Emptied first: a failed status leaves no rows a diff could be asked for.
        changes_.clear();
        std::vector<std::string> roots;
        if (const auto found = request.find("roots"); found != request.end() && found->is_array()) {
            // One entry that is not a string drops the whole list: ["/a", 5] gives no roots, since
            // converting the 5 would throw.
            bool strings = true;
            for (const auto& root : *found)
                strings = strings && root.is_string();
            if (strings) roots = found->get<std::vector<std::string>>();
        }
        json reply = git::findRepositories(runner, roots, temporaryFolder);
        for (const auto& status : reply["repositories"]) {
            auto& rows = changes_[status["root"].get<std::string>()];
            for (const auto& row : status["changes"])
                rows[row["path"].get<std::string>()] = row;
        }
        return reply;
    }
    // Any action other than "gitStatus" is handled as a diff.
    const auto root = request.find("root");
    const auto path = request.find("path");
    // Points into changes_, which this branch does not modify, so it stays valid until the call
    // ends. It is set only when root and path are both strings, which makes the conversions below
    // sound.
    const json* row = nullptr;
    if (root != request.end() && root->is_string() && path != request.end() && path->is_string()) {
        if (const auto repository = changes_.find(root->get<std::string>());
            repository != changes_.end())
            if (const auto found = repository->second.find(path->get<std::string>());
                found != repository->second.end())
                row = &found->second;
    }
    if (!row) throw makeError("Choose a file from Git Changes.", git::git_error_domain);
    std::optional<std::string> previous;
    if (const auto old = row->find("previousPath"); old != row->end() && old->is_string())
        previous = old->get<std::string>();
    return git::diffPair(runner, root->get<std::string>(), path->get<std::string>(), previous,
                         temporaryFolder);
}

platform::SerialQueue& queue() {
    static platform::SerialQueue gitQueue{"git-changes"};
    return gitQueue;
}

const git::Runner& runner() {
    // The environment is the application's as it was at the first git call.
    static const git::Runner gitRunner{git::RunnerSettings{}, base::inheritedEnvironment()};
    return gitRunner;
}

} // namespace gwpp::GitChanges
