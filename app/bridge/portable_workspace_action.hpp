#pragma once
// "resolvePortableWorkspace": the roots, documents and breakpoint files of a portable
// workspace as paths on this machine, null where nothing usable was found. On the file-reads
// queue.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* invalid_portable_workspace_message =
    "Invalid portable workspace folder selections.";

// The reply {"roots", "paths", "breakpointPaths"}; throws the invalid-selections error.
nlohmann::json resolvePortableWorkspace(const nlohmann::json& request);

bool serveResolvePortableWorkspace(App& app, EditorContext& editor, const nlohmann::json& request,
                                   const PageReply& reply);

} // namespace gwpp
