#pragma once
// userSnippets, saveUserSnippet and deleteUserSnippet: the page's snippet list, kept in the
// user defaults; every other window is told of a change.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

bool serveUserSnippets(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
bool serveSaveUserSnippet(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply);
bool serveDeleteUserSnippet(App& app, EditorContext& editor, const nlohmann::json& request,
                            const PageReply& reply);

} // namespace gwpp
