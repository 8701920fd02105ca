#pragma once
// The window's git state: the rows of its last status, which are the files a diff may be
// asked for. Created empty with the window; used only on the git queue.

#include "platform/serial_queue.hpp"
#include "project/git/git_runner.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace gwpp::GitChanges {

class Bridge {
public:
    // "gitStatus" or "gitDiff": the reply value; a failure throws its sentence.
    nlohmann::json handle(const std::string& action, const nlohmann::json& request,
                          const git::Runner& runner, const std::string& temporaryFolder);

private:
    // repository root -> file path -> change row
    std::map<std::string, std::map<std::string, nlohmann::json>> changes_;
};

// The one queue every git call of every window runs on, and its runner (made on first use).
platform::SerialQueue& queue();
const git::Runner& runner();

} // namespace gwpp::GitChanges
