/*
 * Decides when the command-line program needs installing, runs the install and remembers how it
 * went. The startup check and the explicit install follow one pattern: locateCli looks for a
 * program, runInstaller runs when none is acceptable, and the shell hook is repaired after success
 * and failure alike. installSucceeded_ and lastSetupError_ carry the result to later calls, while
 * a stored retry flag carries a failed startup install to the next start. stopForQuit ends a run
 * early and waits for its busy flag to drop.
 */
#include "tools/skyferry/skyferry_service.hpp"

#include "tools/skyferry/shell_hook.hpp"
#include "tools/skyferry/skyferry_cli.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace gwpp::skyferry {

namespace {

// Marks the install queue busy while a run may have the old launcher moved aside.
class BusyMark {
public:
    BusyMark(std::mutex& mutex, std::condition_variable& idle, bool& running)
        : mutex_(mutex), idle_(idle), running_(running) {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    ~BusyMark() {
        {
            // The flag changes under the mutex, so a waiter cannot miss the change between testing
            // it and going to sleep. The inner block frees the mutex before the waiters are woken.
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        idle_.notify_all();
    }

private:
    std::mutex& mutex_;
    std::condition_variable& idle_;
    bool& running_;
};

} // namespace

bool answersHelp(const std::string& program, const std::string& home, const std::string& searchPath,
                 std::chrono::milliseconds limit, const base::RunStopper* stopper) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return false;
    std::string path;
    for (const std::string& member :
         {std::string("/opt/homebrew/bin"), std::string("/usr/local/bin"), std::string("/usr/bin"),
          std::string("/bin"), home + "/.local/bin", searchPath}) {
        if (!member.empty()) path += (path.empty() ? "" : ":") + member;
    }
    base::ChildLaunch launch;
    launch.program = program;
    launch.arguments = {program, "help"};
    launch.environment = {"HOME=" + home, "PATH=" + path, "NO_COLOR=1"};
    launch.descriptors = {null, null, null};
    launch.workingFolder = home;
    // The answer rests on how the run ended, since all output goes to /dev/null. A program that
    // could not be started counts as not answering.
    const auto end = base::runBounded(std::move(launch), {limit}, stopper);
    ::close(null);
    return end && end->succeeded();
}

SkyferryService::SkyferryService(ServicePlaces places, InstallSettings& settings,
                                 InstallerRun installer)
    : places_(std::move(places)), settings_(settings), installer_(std::move(installer)) {
    if (!installer_)
        installer_ = [](const InstallerPlaces& run, const base::RunStopper* stopper) {
            return skyferry::runInstaller(SkyferryInstaller::official(), run, stopper);
        };
}

SkyferryService::~SkyferryService() {
    stopper_.stop();
}

std::optional<SkyferryService::Located> SkyferryService::locateCli() const {
    auto program = locate(places_.home, searchPath());
    if (!program) return std::nullopt;
    return Located{*program, holdsLegacyMarker(*program)};
}

void SkyferryService::repairHook() const {
    installShellHook(places_.home);
}

Result<Done> SkyferryService::runInstaller() {
    BusyMark busy(busyMutex_, idle_, running_);
    return installer_(InstallerPlaces{places_.installerReference, places_.home, searchPath(),
                                      places_.temporaryFolder},
                      &stopper_);
}

void SkyferryService::runStartupCheck() {
    // A stored false turns the check off; with no stored value it goes on.
    if (const auto enabled = settings_.installOnLaunch(); enabled && !*enabled) return;
    const bool retry = settings_.retryStartupInstall();
    const auto finishAccepted = [&] {
        repairHook();
        settings_.setRetryStartupInstall(false);
    };
    if (const auto found = locateCli(); found && !found->legacy) {
        // Without the retry flag a found program is accepted unrun. With it, the program must
        // first answer within 6 seconds, because its mere presence does not show that an
        // interrupted setup left it working.
        if (!retry || answersHelp(found->program, places_.home, searchPath(),
                                  std::chrono::milliseconds(6000), &stopper_))
            return finishAccepted();
    }
    // Reached when the program is missing, legacy or did not answer. After an earlier successful
    // install by this object, a program without the legacy marker is accepted rather than
    // installed again.
    if (installSucceeded_) {
        if (const auto found = locateCli(); found && !found->legacy) return finishAccepted();
    }
    installSucceeded_ = false;
    const auto installed = runInstaller();
    if (!installed) {
        lastSetupError_ = installed.error();
        repairHook();
        settings_.setRetryStartupInstall(true);
        return;
    }
    installSucceeded_ = true;
    lastSetupError_.reset();
    finishAccepted();
}

nlohmann::json SkyferryService::launcherState() {
    nlohmann::json state;
    if (const auto found = locateCli()) {
        state["installed"] = true;
        state["terminalInstalled"] = true;
        state["needsOfficialInstall"] = found->legacy || lastSetupError_.has_value();
    } else {
        state["terminalInstalled"] = false;
        // With no program in the search folders, installed can still be true through the prepared
        // runtime, while terminalInstalled stays false.
        state["installed"] =
            managedRuntimeCommand(places_.engineScript, places_.runtimeFolder).has_value();
        state["needsOfficialInstall"] = true;
    }
    if (lastSetupError_) state["setupError"] = *lastSetupError_;
    return state;
}

Result<nlohmann::json> SkyferryService::install() {
    // A repeated request does not run the installer again while the program is still found after
    // an earlier success.
    const auto found = installSucceeded_ ? locateCli() : std::nullopt;
    if (found && !found->legacy) {
        repairHook();
    } else {
        installSucceeded_ = false;
        const auto installed = runInstaller();
        if (!installed) {
            lastSetupError_ = installed.error();
            repairHook();
            return installed.failure();
        }
        installSucceeded_ = true;
        lastSetupError_.reset();
        repairHook();
    }
    settings_.setRetryStartupInstall(false);
    return launcherState();
}

void SkyferryService::stopForQuit(std::chrono::milliseconds wait) {
    // Stopping comes before the wait, so that a run in progress can end early. The wait returns at
    // once when nothing runs, and gives up after the given time even if the run has not ended.
    stopper_.stop();
    std::unique_lock lock(busyMutex_);
    idle_.wait_for(lock, wait, [this] { return !running_; });
}

} // namespace gwpp::skyferry
