#pragma once
// The page's Skyferry actions: the launch setting on the main thread, status and install on
// the install queue, and the agent start handed to the window's process runner.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* launch_setting_message =
    "Could not change the Skyferry launch setting.";

bool serveSkyferryInstallOnLaunch(App& app, EditorContext& editor, const nlohmann::json& request,
                                  const PageReply& reply);
bool serveSkyferrySetInstallOnLaunch(App& app, EditorContext& editor, const nlohmann::json& request,
                                     const PageReply& reply);
bool serveSkyferryInstallAction(App& app, EditorContext& editor, const nlohmann::json& request,
                                const PageReply& reply);
bool serveSkyferryStart(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);

} // namespace gwpp
