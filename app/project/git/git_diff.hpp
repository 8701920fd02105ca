#pragma once
// The two texts of one changed file: its version in the last commit and its working copy.

#include "project/git/git_repository.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp::git {

inline constexpr std::size_t compare_limit = 5242880;

struct CommittedVersion {
    std::optional<std::string> bytes; // none: not comparable as a file
    std::string base;                 // "head" or "empty"
};

CommittedVersion committedVersion(const Runner& runner, const Repository& repository,
                                  const std::string& relative, const std::string& temporaryFolder);

// The working file's bytes, read without following any link; empty when absent, none when
// a link or something other than a regular file is on the way.
std::optional<std::string> readWorkingFile(const std::string& root, const std::string& relative);

// The text form {"before","after","base"} or the binary form with "binary": true.
nlohmann::json diffPair(const Runner& runner, const std::string& root, const std::string& path,
                        const std::optional<std::string>& previous,
                        const std::string& temporaryFolder);

} // namespace gwpp::git
