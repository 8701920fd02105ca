#pragma once
// Finding an installed Skyferry program, and the launcher texts recognised on the way. Nothing
// here writes a file; every function may run on any queue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::skyferry {

inline constexpr const char* program_name = "skyferry";
inline constexpr std::size_t head_bytes = 180;
inline constexpr std::string_view legacy_launcher_marker =
    "\n# Inkhollow++ Skyferry CLI launcher v2\n";
inline constexpr std::string_view per_user_launcher_header =
    "# Skyferry per-user launcher: canonical runtime";
inline constexpr const char* managed_runtime_version = "2.6.21";
inline constexpr const char* launcher_path_below_home = ".local/bin/skyferry";

// The launcher an earlier version of the application made: recognised, never written. Its
// folder names are part of the recognised bytes and stay as they are.
extern const std::string_view managed_launcher_script;

inline constexpr const char* engine_script_resource = "skyferry-engine.py";
inline constexpr const char* installer_reference_resource = "skyferry-install.sh";

// A file of the bundle's resources folder, when it ships.
std::optional<std::string> bundleResource(const std::string& resourcesFolder, const char* name);

// PATH of the application's own environment; empty when unset.
std::string searchPath();

// The first 180 bytes as UTF-8 text, invalid sequences replaced; empty when unreadable.
std::string readText(const std::string& path);

// Exactly the bytes of the managed launcher; false when the file cannot be read.
bool isManagedLauncher(const std::string& path);

// The product's own agent: ~/.skyferry/runtime/bin/python3 executable, ~/.skyferry/engine a file.
bool agentInstalled(const std::string& home);

// The folder the application keeps a prepared runtime in: <support>/Skyferry.
std::string managedRuntimeFolder();

// python3, "-I", engine.py of the prepared runtime whose engine.py equals the bundle's script.
std::optional<std::vector<std::string>>
managedRuntimeCommand(const std::optional<std::string>& engineScript,
                      const std::string& runtimeFolder);

// The entries of a search path that begin with "/", in their order, duplicates kept.
std::vector<std::string> absoluteSearchEntries(const std::string& searchPath);

// ~/.local/bin, /usr/local/bin, /opt/homebrew/bin, ~/bin, then PATH's absolute entries.
std::vector<std::string> candidateFolders(const std::string& home, const std::string& searchPath);

// The first usable program among the candidate folders, as found (links kept), or none.
std::optional<std::string> locate(const std::string& home, const std::string& searchPath);
std::optional<std::string> locateIn(const std::vector<std::string>& folders,
                                    const std::string& home);

// True when the head of a launcher holds the legacy marker: an application-made launcher.
bool holdsLegacyMarker(const std::string& path);

} // namespace gwpp::skyferry
