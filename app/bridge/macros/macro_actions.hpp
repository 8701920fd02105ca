#pragma once
// namedMacros, saveNamedMacro and deleteNamedMacro: the shared macro library, served on the
// saved-macros queue; after a change every other window is told.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* invalid_macro_message = "Invalid macro.";
inline constexpr const char* invalid_macro_id_message = "Invalid macro identifier.";
inline constexpr const char* duplicate_macro_name_message =
    "A macro with that name already exists.";

// Every action on the library: one row per action name.
bool serveNamedMacroAction(App& app, EditorContext& editor, const nlohmann::json& request,
                           const PageReply& reply);

} // namespace gwpp
