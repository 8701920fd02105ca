#pragma once
// A project's build and run commands and its debug adapter settings, one JSON text per
// project folder in the user's preferences, so that they follow the folder, not the window.

#include "base/result.hpp"
#include "platform/user_defaults.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::coding {

inline constexpr const char* tasks_key = "codingTasksByWorkspace";
inline constexpr const char* debug_settings_key = "codingDebugSettingsByWorkspace";
inline constexpr const char* python_adapter_name = "python-dap.py";
inline constexpr const char* python_path = "/usr/bin/python3";

// codingTasks, codingTasksSave, codingDebugSettings, codingDebugSettingsSave.
bool isSettingsAction(std::string_view action);

// On the main queue. projectFolder: the window's first root while it can still be opened.
Result<nlohmann::json> serveSettings(platform::UserDefaults& defaults, const std::string& action,
                                     const nlohmann::json& request,
                                     const std::optional<std::string>& projectFolder);

// A "dap" start whose executable is "python" runs the bundled adapter with the system Python.
nlohmann::json withPythonAdapter(nlohmann::json request, const std::string& resourcesFolder);

} // namespace gwpp::coding
