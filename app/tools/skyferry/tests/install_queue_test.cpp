// The install queue's decisions with a stand-in installer and preferences in memory: when the
// start-up check installs, what the page's status says, and the help check's bounds.
#include "tools/skyferry/skyferry_cli.hpp"
#include "tools/skyferry/skyferry_service.hpp"
#include "tools/skyferry/tests/skyferry_fixture.hpp"

#include <filesystem>

namespace gwpp::skyferry {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Tests set and read the fields directly. An empty onLaunch stands for an absent key, which is not
// the same as false.
struct MemorySettings final : InstallSettings {
    std::optional<bool> onLaunch;
    bool retry = false;
    std::optional<bool> installOnLaunch() override { return onLaunch; }
    bool retryStartupInstall() override { return retry; }
    void setRetryStartupInstall(bool value) override { retry = value; }
};

const std::string answering_cli = "#!/bin/sh\n[ \"$1\" = help ] && exit 0\nexit 0\n";
// Exits 3 for `help` as for anything else: a CLI that is found but does not work.
const std::string failing_help_cli = "#!/bin/sh\nexit 3\n";

class InstallQueue : public testing::SkyferryHome {
protected:
    // The service keeps a reference to settings and the lambda keeps `this`, so the fixture must
    // outlive it. It holds a mutex and cannot be moved; returning it works because the caller's
    // object is built in place.
    SkyferryService makeService(Result<Done> outcome = Done{}, const std::string& installs = {}) {
        return SkyferryService(
            {home(), path("bundle/skyferry-install.sh"), std::nullopt, path("runtime"),
             path("tmp")},
            settings,
            [this, outcome, installs](const InstallerPlaces& places, const base::RunStopper*) {
                ++installerRuns;
                EXPECT_EQ(places.home, home());
                // The launcher is written whatever the outcome is, so a case can pair a failed
                // result with a file on disk.
                if (!installs.empty()) place(launcher_path_below_home, installs);
                return outcome;
            });
    }
    // launcherState belongs on the install queue; sync runs it there and waits, so the captured
    // result is complete on return.
    json state(SkyferryService& service) {
        json result;
        service.queue().sync([&] { result = service.launcherState(); });
        return result;
    }
    void startupCheck(SkyferryService& service) {
        service.queue().sync([&] { service.runStartupCheck(); });
    }

    MemorySettings settings;
    // Counts over all services a test makes, not per service.
    int installerRuns = 0;
};

TEST_F(InstallQueue, TheStartUpCheckInstallsOnlyWhenNoWorkingCliIsFound) {
    struct Case {
        const char* name;
        std::optional<bool> onLaunch;
        bool retry;
        std::string existing; // ~/.local/bin/skyferry before the check
        Result<Done> outcome;
        int runs;
        bool retryAfter;
    };
    const std::string legacy = "#!/bin/sh" + std::string(legacy_launcher_marker) + "exit 0\n";
    // The same failing CLI appears twice: without the retry flag its mere presence is enough and
    // nothing runs, with the flag it must answer help and one install follows. The last row starts
    // with retry false and ends with true, so a failed install is remembered for the next start.
    const Case cases[] = {
        {"switched off", false, false, "", Done{}, 0, false},
        {"found, no retry", std::nullopt, false, failing_help_cli, Done{}, 0, false},
        {"found after a failed install, answers help", true, true, answering_cli, Done{}, 0, false},
        {"found after a failed install, no help", true, true, failing_help_cli, Done{}, 1, false},
        {"a legacy launcher counts as none", true, false, legacy, Done{}, 1, false},
        {"nothing found, the install fails", true, false, "", fail("offline"), 1, true},
    };
    for (const auto& c : cases) {
        // A launcher left by the previous case would be found by the next one, so each case starts
        // from an empty folder.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        if (!c.existing.empty()) place(launcher_path_below_home, c.existing);
        settings.onLaunch = c.onLaunch;
        settings.retry = c.retry;
        installerRuns = 0;
        // Even the "offline" case puts down an answering CLI; its retry flag still ends up true,
        // because the installer's result decides and not the file.
        auto service = makeService(c.outcome, answering_cli);
        startupCheck(service);
        EXPECT_EQ(installerRuns, c.runs) << c.name;
        EXPECT_EQ(settings.retry, c.retryAfter) << c.name;
    }
}

TEST_F(InstallQueue, AFailedStartUpInstallShowsInTheNextStatusAndOneSuccessIsEnough) {
    settings.onLaunch = true;
    auto failing = makeService(fail("Skyferry setup did not finish. no network"));
    startupCheck(failing);
    // setupError appears only after a failure; the state after the successful install below has no
    // such key.
    EXPECT_EQ(state(failing), (json{{"installed", false},
                                    {"terminalInstalled", false},
                                    {"needsOfficialInstall", true},
                                    {"setupError", "Skyferry setup did not finish. no network"}}));

    auto working = makeService(Done{}, answering_cli);
    // Starts as a failure, so the assertion passes only if install() really replaced it.
    Result<json> installed = fail("");
    working.queue().sync([&] { installed = working.install(); });
    ASSERT_TRUE(installed);
    EXPECT_EQ(
        *installed,
        (json{{"installed", true}, {"terminalInstalled", true}, {"needsOfficialInstall", false}}));
    EXPECT_FALSE(settings.retry);
    // The count of 2 is one failed start-up run plus one successful install. The second install()
    // and the start-up check both find the CLI and add nothing.
    working.queue().sync([&] { installed = working.install(); });
    startupCheck(working);
    EXPECT_EQ(installerRuns, 2) << "installed again although a proper CLI was found";
}

TEST_F(InstallQueue, StatusWithAPreparedManagedRuntimeOnly) {
    const auto engine = place("bundle/skyferry-engine.py", "agent\n", 0644);
    // A prepared runtime here is a version folder with the `ready` file, a python3 and an
    // engine.py with the same bytes as the shipped script. It counts as installed, yet the
    // terminal CLI is still missing and the official install is still offered.
    const std::string version = std::string("runtime/") + managed_runtime_version;
    place(version + "/ready", "", 0644);
    place(version + "/runtime/bin/python3", "#!/bin/sh\n");
    place(version + "/engine.py", "agent\n", 0644);
    SkyferryService service({home(), std::nullopt, engine, path("runtime"), path("tmp")}, settings);
    EXPECT_EQ(
        state(service),
        (json{{"installed", true}, {"terminalInstalled", false}, {"needsOfficialInstall", true}}));
}

TEST_F(InstallQueue, WithoutAShippedReferenceAnInstallAnswersAtOnce) {
    SkyferryService service({home(), std::nullopt, std::nullopt, path("runtime"), path("tmp")},
                            settings);
    Result<json> installed = fail("");
    service.queue().sync([&] { installed = service.install(); });
    EXPECT_EQ(installed.error(), reference_missing_message);
}

TEST_F(InstallQueue, TheHelpCheckIsBounded) {
    EXPECT_TRUE(answersHelp(place("ok", answering_cli), home(), ""));
    EXPECT_FALSE(answersHelp(place("three", failing_help_cli), home(), ""));
    const auto started = std::chrono::steady_clock::now();
    // `exec` replaces the shell, so the sleeping process is the direct child. The limit is 300 ms;
    // the 5 seconds allowed below leave room for a slow machine but stay far under the 60 the
    // program would sleep.
    EXPECT_FALSE(answersHelp(place("hangs", "#!/bin/sh\nexec sleep 60\n"), home(), "", 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // A program that cannot be started is a plain false, like one that fails.
    EXPECT_FALSE(answersHelp(path("missing"), home(), ""));
}

} // namespace
} // namespace gwpp::skyferry
