#pragma once
// What a start request asks the process runner to run: the kind's program, its working folder
// and its mode, each refusal in its own sentence. Opens nothing and starts nothing.

#include "base/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::coding {

struct TerminalSize {
    unsigned short columns = 80;
    unsigned short rows = 24;
};

struct StartPlan {
    std::vector<std::string> program; // path, then its arguments
    std::string workingFolder;
    bool terminal = true;
    TerminalSize size;
};

inline constexpr const char* shell_path = "/bin/zsh";

// "cols" and "rows" of a request: 80 by 24 unless given as integers, each within 1...1000.
Result<TerminalSize> terminalSize(const nlohmann::json& request);

// The checks of one start request in their order; projectFolder is the window's first root
// when the request came through the project settings; skyferryEngineScript is the bundle's
// agent engine script, when it ships.
Result<StartPlan> planStart(const nlohmann::json& request,
                            const std::optional<std::string>& projectFolder,
                            const std::string& homeFolder,
                            const std::optional<std::string>& skyferryEngineScript = {});

} // namespace gwpp::coding
