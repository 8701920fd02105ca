#pragma once
// watchFiles: the page hands over the paths of its documents whenever that set changes.

#include "bridge/routes.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp {

inline constexpr const char* invalid_watch_list_message = "Invalid file watch list.";

// The request's "paths", when it is an array of strings.
std::optional<std::vector<std::string>> watchListFromRequest(const nlohmann::json& request);

bool serveWatchFiles(App& app, EditorContext& editor, const nlohmann::json& request,
                     const PageReply& reply);

} // namespace gwpp
