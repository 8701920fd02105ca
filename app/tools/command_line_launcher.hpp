#pragma once
// Installing the bundled "glyphwick" shell command into a bin folder the user chooses. A hard
// link from a private temporary file publishes it: an existing command of that name is never
// replaced, and a half-written one never shows under the final name.

#include "base/result.hpp"

#include <string>
#include <string_view>

namespace gwpp::launcher {

inline constexpr const char* launcher_resource = "glyphwick-launcher";
inline constexpr const char* command_name = "glyphwick";
inline constexpr std::size_t max_script_bytes = 65'536;
inline constexpr std::string_view script_header =
    "#!/bin/sh\n# Glyphwick++ managed launcher (local.inkhollow.editor) v1\n";
inline constexpr const char* launcher_error_domain = "Glyphwick++ Launcher";

inline constexpr const char* panel_title = "Install glyphwick Command";
inline constexpr const char* panel_message =
    "Choose a bin directory for the glyphwick command. Shell profiles and PATH will not be "
    "changed.";
inline constexpr const char* installed_title = "glyphwick Command Installed";
inline constexpr const char* installed_hint =
    "In a terminal, run glyphwick --help if this directory is in PATH. Otherwise, run the "
    "command using its full path.";
inline constexpr const char* not_installed_title = "Launcher Not Installed";
inline constexpr const char* bundled_missing_message =
    "The bundled launcher is missing. Reinstall Glyphwick++ and try again.";

// Reads and checks the bundled script, then installs it as "glyphwick" in the folder.
Result<std::string> installScript(const std::string& resource, const std::string& folder);

// The installed command's path; succeeds unchanged when an identical command is there.
Result<std::string> install(std::string_view script, const std::string& name,
                            const std::string& folder);

// ~/.local/bin when something is there, else the home folder.
std::string defaultFolder(const std::string& home);

} // namespace gwpp::launcher
