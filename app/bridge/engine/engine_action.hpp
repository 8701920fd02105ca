#pragma once
// vantorEngine: the page runs one engine command on a request, one engine process per request,
// on the file-reads queue.

#include "base/result.hpp"
#include "bridge/engine/engine_process.hpp"
#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gwpp {

class App;
class EditorContext;

namespace engine {

inline constexpr const char* engine_program_name = "gwpp-engine";
inline constexpr const char* missing_command_message = "Missing Vantor engine command.";
inline constexpr const char* unsupported_command_message = "Unsupported Vantor engine command.";
inline constexpr const char* invalid_payload_message = "Invalid Vantor engine payload.";
inline constexpr const char* engine_failed_message = "Vantor engine failed.";
inline constexpr const char* unreadable_reply_message =
    "The data couldn’t be read because it isn’t in the correct format.";

struct EngineCommand {
    std::string_view word;
    bool needsKeyMaterial; // locks, unlocks or tests the locked-file engine
};

inline constexpr EngineCommand engine_commands[] = {
    {"info", false},           {"lock", true},           {"unlock", true},
    {"recover", true},         {"batch", true},          {"clean_emails", false},
    {"extract_emails", false}, {"pack_domains", false},  {"transform_lines", false},
    {"csv_page", false},       {"csv_edit_cell", false}, {"csv_smart_arrange", false},
    {"btc_hash", false},       {"btc_merkle", false},    {"audit", true},
};

const EngineCommand* findEngineCommand(std::string_view word);

// The compact request text, in storage that is wiped; fails for a value JSON cannot carry.
Result<base::WipedBytes> requestBytes(const nlohmann::json& payload);

// What the page is answered with after the engine ended.
Result<nlohmann::json> engineReply(const EngineRun& run);

} // namespace engine

bool serveVantorEngine(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);

} // namespace gwpp
