#pragma once
// The Skyferry CLI's install queue: the start-up check that installs the CLI when none works,
// the page's status and install requests, and the state they share. Every decision, installer
// run and hook repair happens on the one queue, so none of them overlap.

#include "base/bounded_run.hpp"
#include "base/result.hpp"
#include "platform/serial_queue.hpp"
#include "tools/skyferry/skyferry_installer.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp::skyferry {

inline constexpr const char* install_on_launch_key = "skyFerryInstallOnLaunch";
inline constexpr const char* retry_startup_install_key = "skyFerryRetryStartupInstall";

// The two preferences as the install queue sees them.
class InstallSettings {
public:
    virtual ~InstallSettings() = default;
    virtual std::optional<bool> installOnLaunch() = 0; // none when the key is absent
    virtual bool retryStartupInstall() = 0;
    virtual void setRetryStartupInstall(bool retry) = 0; // false removes the key
};

struct ServicePlaces {
    std::string home;
    std::optional<std::string> installerReference; // the shipped copy of the vendor's script
    std::optional<std::string> engineScript;       // the shipped agent engine script
    std::string runtimeFolder;                     // the prepared managed runtime's folder
    std::string temporaryFolder;
};

using InstallerRun = std::function<Result<Done>(const InstallerPlaces&, const base::RunStopper*)>;

// `help` exits 0 within 6 seconds, with three variables in its environment.
bool answersHelp(const std::string& program, const std::string& home, const std::string& searchPath,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(6000),
                 const base::RunStopper* stopper = nullptr);

class SkyferryService {
public:
    SkyferryService(ServicePlaces places, InstallSettings& settings, InstallerRun installer = {});
    ~SkyferryService();

    platform::SerialQueue& queue() { return queue_; }

    // Install queue. The start-up check in its order; `done` runs at its end, whatever happened.
    void runStartupCheck();
    // Install queue: {installed, terminalInstalled, needsOfficialInstall, setupError?}.
    nlohmann::json launcherState();
    // Install queue: the state after a successful install, or the installer's sentence.
    Result<nlohmann::json> install();

    // Quitting: stops the running step's programs and waits up to `wait` for the run to put
    // the old launcher back and clean up. Main thread.
    void stopForQuit(std::chrono::milliseconds wait);

private:
    struct Located {
        std::string program;
        bool legacy;
    };
    std::optional<Located> locateCli() const;
    Result<Done> runInstaller();
    void repairHook() const;

    ServicePlaces places_;
    InstallSettings& settings_;
    InstallerRun installer_;
    base::RunStopper stopper_;
    bool installSucceeded_ = false;
    std::optional<std::string> lastSetupError_;
    std::mutex busyMutex_;
    std::condition_variable idle_;
    bool running_ = false;
    platform::SerialQueue queue_{"skyferry-install"};
};

} // namespace gwpp::skyferry
