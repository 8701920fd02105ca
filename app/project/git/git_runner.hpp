#pragma once
// Running the system's git: a fixed option prefix, an allow-listed environment, a time limit
// and an output cap for every call. The program and the limit are parameters, so tests can use
// a stand-in program and a short limit.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gwpp::git {

inline constexpr const char* git_error_domain = "Glyphwick++ Git";

struct RunResult {
    std::string data;       // standard output, at most the call's cap
    int status = 0;         // the exit code, or the signal number when a signal ended it
    bool tooLarge = false;  // git wrote more than the cap and was stopped
    bool signalled = false; // ended by a signal (in practice the time limit); never with tooLarge
};

using EnvironmentPair = std::pair<std::string, std::string>;

struct RunnerSettings {
    std::string program = "/usr/bin/git";
    double limitSeconds = 3.0;
};

class Runner {
public:
    // The base environment is taken from `inherited` once, here, and never again.
    explicit Runner(RunnerSettings settings, const std::vector<std::string>& inherited);

    // Launch and pipe-read failures throw (the system's sentence); every other outcome,
    // a non-zero status included, is a result.
    RunResult run(const std::string& root, const std::vector<std::string>& arguments,
                  std::size_t outputCap, const std::vector<EnvironmentPair>& extra = {}) const;

    std::vector<std::string> argumentList(const std::string& root,
                                          const std::vector<std::string>& arguments) const;
    // NAME=value entries: the base environment with the extra pairs replacing or added.
    std::vector<std::string> environment(const std::vector<EnvironmentPair>& extra) const;

private:
    RunnerSettings settings_;
    std::vector<EnvironmentPair> base_;
};

// The single line of a successful run: the output without its one final line feed, when it is
// valid UTF-8; none otherwise.
std::optional<std::string> outputLine(const RunResult& result);

} // namespace gwpp::git
