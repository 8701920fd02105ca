#pragma once
// Installing the Skyferry CLI by the vendor's own script, run only when it equals, byte for
// byte, the reference copy that ships with the application. Blocks its thread for as long as
// the programs run; never call it on the main thread.

#include "base/bounded_run.hpp"
#include "base/result.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::skyferry {

inline constexpr const char* reference_missing_message =
    "The Skyferry installer reference is missing. Reinstall Glyphwick++ and try again.";
inline constexpr const char* timed_out_message =
    "Skyferry setup timed out. Try again when your connection is stable.";
inline constexpr const char* download_failed_message = "Could not download the Skyferry installer.";
inline constexpr const char* setup_unfinished_message = "Skyferry setup did not finish.";
inline constexpr const char* cannot_start_message =
    "Skyferry setup finished but the CLI could not be started. Try the installer again.";
inline constexpr std::size_t max_installer_bytes = 512 * 1024;

// One installer run's recipe. The official one is fixed at build time; tests make their own.
struct SkyferryInstaller {
    std::string url;
    std::string fileName = "install.sh";
    std::string downloader = "/usr/bin/curl";
    std::string shell = "/bin/bash";
    std::vector<std::string> shellArguments;
    // Placed before the URL; empty in the official recipe (tests pass --cacert).
    std::vector<std::string> extraDownloaderArguments;
    std::chrono::milliseconds downloadLimit{50'000};
    std::chrono::milliseconds installLimit{300'000};
    std::chrono::milliseconds versionLimit{10'000};
    std::chrono::milliseconds grace{2'000};

    static const SkyferryInstaller& official();
    std::string host() const;
};

struct InstallerPlaces {
    std::optional<std::string> reference; // the shipped copy of the script, when it ships
    std::string home;
    std::string searchPath;
    std::string temporaryFolder; // $TMPDIR, else /tmp
};

// The variables the installer's programs see, and nothing else.
std::vector<std::string> installerEnvironment(const std::string& home,
                                              const std::string& searchPath);

Result<Done> runInstaller(const SkyferryInstaller& recipe, const InstallerPlaces& places,
                          const base::RunStopper* stopper = nullptr);

// The telling line of an install log, with one space in front; empty when there is none.
std::string logSummary(const std::string& logPath);

// The last 16 KiB of a file as text.
Result<std::string> readToEnd(const std::string& path);

// Moves a file to a place where nothing is, across file systems too; never replaces.
Result<Done> moveIfAbsent(const std::string& source, const std::string& destination);

// $TMPDIR when it is absolute, else /tmp.
std::string temporaryFolder();

} // namespace gwpp::skyferry
