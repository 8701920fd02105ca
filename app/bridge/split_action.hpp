#pragma once
// "splitLargeFile": checks the request, asks for a destination folder and writes the parts on
// the split queue, telling the page how far it got with 'split-progress' events.

#include "bridge/page_reply.hpp"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* split_request_message =
    "Choose a nonempty document and enter the lines per file.";
inline constexpr const char* split_panel_title = "Choose a Destination for the Split Files";
inline constexpr const char* split_panel_accept = "Export Here";
inline constexpr std::chrono::milliseconds split_progress_interval{200};

// A whole number of at least 1 (a whole double counts; beyond 64 bits is the largest value).
std::optional<std::uint64_t> linesPerPartOf(const nlohmann::json& value);

bool serveSplitLargeFile(App& app, EditorContext& editor, const nlohmann::json& request,
                         const PageReply& reply);

} // namespace gwpp
