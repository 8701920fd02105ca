#pragma once
// A repository as git describes it (its folders and settings), and the isolated git folder
// under which status and committed versions are read: git there sees the repository's HEAD,
// index, objects and refs, but none of its, the user's or the system's configuration.

#include "project/git/git_runner.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gwpp::git {

struct Repository {
    std::string root;
    std::string gitDirectory;
    std::string commonDirectory;
    std::map<std::string, std::string> config;

    // Throws AppError "Git could not open this repository." / "...read this repository's settings."
    static Repository open(const Runner& runner, const std::string& root);
};

// `config --null --list` output: NUL-separated "key\nvalue" pieces; a bare key reads "true".
std::map<std::string, std::string> parseSettings(std::string_view output);

// The copied core settings as "-c key=value" pairs, in their fixed order.
std::vector<std::string> configArguments(const Repository& repository);

// The text of the isolated folder's config file for these settings.
std::string isolatedConfigText(const std::map<std::string, std::string>& config);

// Makes the isolated folder in `temporaryFolder`, runs `work` with the extra environment for
// git calls inside it, and removes the folder afterwards without following its links.
// Failures to make it throw the system's sentence and leave nothing behind.
void withIsolatedFolder(const Repository& repository, const std::string& temporaryFolder,
                        const std::function<void(const std::vector<EnvironmentPair>&)>& work);

// The folder isolated git folders are made in ($TMPDIR, else /tmp).
std::string temporaryFolder();

} // namespace gwpp::git
