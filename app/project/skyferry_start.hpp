#pragma once
// What a "skyferry" start runs: the installed Skyferry program, else the prepared managed
// runtime, for a local port where a server really listens.

#include "base/result.hpp"
#include "project/coding_start.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp::coding {

inline constexpr const char* invalid_port_message = "Choose a local port from 1 to 65535.";
inline constexpr const char* skyferry_missing_message =
    "Skyferry CLI is missing. Choose Install Official CLI, then try again.";

// `engineScript` is the bundle's agent engine script, when it ships.
Result<StartPlan> skyferryPlan(const nlohmann::json& request, const std::string& homeFolder,
                               const std::optional<std::string>& engineScript);

} // namespace gwpp::coding
