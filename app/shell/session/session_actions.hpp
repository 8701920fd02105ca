#pragma once
// The page's session actions, each run on the session task chain: restore, persist and
// persistDelta; moveTabToWindow, transferredTabs and openWorkspaceWindow.

#include "bridge/page_reply.hpp"
#include "shell/session/task_chain.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* tab_not_in_source_message =
    "This tab is no longer open in the source window.";
inline constexpr const char* window_unavailable_message =
    "This editor window is no longer available.";
inline constexpr const char* already_open_in_window_message =
    "This file is already open in that window.";
inline constexpr const char* tabs_transferred_event = "tabs-transferred";

bool serveRestore(App& app, EditorContext& editor, const nlohmann::json& request,
                  const PageReply& reply);
bool servePersist(App& app, EditorContext& editor, const nlohmann::json& request,
                  const PageReply& reply);
bool servePersistDelta(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);
// Every editor window but the sender, hidden ones included: [{"id", "title"}].
bool serveEditorWindows(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);
bool serveMoveTabToWindow(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply);
bool serveTransferredTabs(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply);
bool serveOpenWorkspaceWindow(App& app, EditorContext& editor, const nlohmann::json& request,
                              const PageReply& reply);

// The page's reply as the end of a chained operation.
session::ChainReply chainReply(const PageReply& reply);

// Whether a persist may be written to the layout file only: a delta whose documents are the
// stored ones and whose entries, as the page sent them, carry no content.
bool isLayoutOnlyUpdate(bool delta, const nlohmann::json& sent, const nlohmann::json& stored);

// The entries of the new session that get a local-history snapshot, in order.
std::vector<nlohmann::json> historyEntries(const nlohmann::json& session,
                                           const nlohmann::json& request, bool delta);

} // namespace gwpp
