#pragma once
// The changed files of the repositories that hold the page's project roots, read from git's
// machine-readable status.

#include "project/git/git_repository.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::git {

inline constexpr std::size_t status_cap = 2097152;
inline constexpr std::size_t status_row_limit = 5000;

// One repository status from `status --porcelain=v2 -z --branch` output; `cut` when git was
// stopped at the cap (the output then ends inside a record).
nlohmann::json parseStatusOutput(std::string_view output, bool cut, const std::string& root);

// Runs the status inside the isolated folder; throws the status sentences.
nlohmann::json parseStatus(const Runner& runner, const Repository& repository,
                           const std::string& temporaryFolder);

// {"repositories": [...]} for the first 128 roots, at most 8 distinct repositories.
nlohmann::json findRepositories(const Runner& runner, const std::vector<std::string>& roots,
                                const std::string& temporaryFolder);

} // namespace gwpp::git
