// The installer run with stand-in downloaders and install scripts in a temp home folder; the
// official recipe never runs. One test gives the real curl an address on the loopback.
#include "base/child_process.hpp"
#include "tools/skyferry/skyferry_cli.hpp"
#include "tools/skyferry/skyferry_installer.hpp"
#include "tools/skyferry/tests/skyferry_fixture.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace gwpp::skyferry {
namespace {

using namespace std::chrono_literals;

// Records its arguments and "downloads" $HOME/served.sh to the --output path.
const std::string fake_downloader = R"(#!/bin/sh
printf '%s\n' "$@" > "$HOME/curl-args"
while [ $# -gt 0 ]; do
  if [ "$1" = --output ]; then cp "$HOME/served.sh" "$2"; fi
  shift
done
)";

// Installs a vendor launcher and writes down what it was given.
const std::string vendor_script = R"(env > "$HOME/env.txt"
mkdir -p "$HOME/.local/bin"
printf '#!/bin/sh\necho 1.0\n' > "$HOME/.local/bin/skyferry"
chmod 755 "$HOME/.local/bin/skyferry"
)";

class Installer : public testing::SkyferryHome {
protected:
    void SetUp() override {
        std::filesystem::create_directories(path("tmp"));
        // The reference and the served copy start with the same bytes, so an unchanged fixture
        // passes the comparison. Tests then change one to provoke a refusal, or both to run
        // another script.
        reference = place("bundle/skyferry-install.sh", vendor_script, 0644);
        place("served.sh", vendor_script, 0644);
        recipe.url = "https://installer.example/install.sh";
        recipe.downloader = place("fake-curl", fake_downloader);
    }
    // The search path has a relative entry on purpose: the PATH expected in the first test ends in
    // /usr/bin and no longer contains it.
    InstallerPlaces places() const { return {reference, home(), "/usr/bin:relative", path("tmp")}; }
    // Anything at all in tmp counts, so this holds only as long as the tests put nothing there
    // themselves.
    bool workFoldersLeft() const { return !std::filesystem::is_empty(path("tmp")); }

    std::string reference;
    SkyferryInstaller recipe;
};

TEST_F(Installer, RunsTheVerifiedScriptWithTheOfficialArgumentsAndFiveVariables) {
    const auto done = runInstaller(recipe, places());
    ASSERT_TRUE(done) << done.error();
    EXPECT_FALSE(workFoldersLeft());

    std::string arguments = testing::readBytes(path("curl-args"));
    // The work folder's name differs from run to run, so everything after "--output\n" (9
    // characters) is cut out and pasted into the expected text. That comparison checks only the
    // options before it; the two below check the start and the end of the cut part.
    const auto workFolder = arguments.substr(arguments.find("--output\n") + 9);
    EXPECT_EQ(arguments, "-q\n-fsS\n--proto\n=https\n--connect-timeout\n15\n--max-time\n45\n"
                         "--max-filesize\n524288\n--output\n" +
                             workFolder);
    EXPECT_TRUE(workFolder.starts_with(path("tmp/glyphwick-skyferry-"))) << workFolder;
    EXPECT_TRUE(workFolder.ends_with("/install.sh\nhttps://installer.example/install.sh\n"));

    std::ifstream env(path("env.txt"));
    std::vector<std::string> names;
    for (std::string line; std::getline(env, line);) {
        const auto name = line.substr(0, line.find('='));
        // The shell sets these three itself, so they say nothing about the environment the
        // installer passed.
        if (name != "PWD" && name != "SHLVL" && name != "_") names.push_back(name);
        if (name == "PATH") {
            // The fixed folders come first, then the two in the home folder, then the caller's
            // absolute entries. /usr/bin appears twice: a duplicate is kept, only the relative
            // entry goes.
            EXPECT_EQ(line, "PATH=/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:" +
                                home() + "/.local/bin:" + home() + "/bin:/usr/bin");
        }
    }
    // env prints in no promised order, so the names are sorted before the exact comparison; one
    // variable too many fails as surely as a missing one.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected{"HOME", "LANG", "NO_COLOR", "PATH",
                                            "SKYFERRY_INSTALL_SOURCE"};
    EXPECT_EQ(names, expected);
}

TEST_F(Installer, RefusesWhatDiffersFromTheReferenceOrIsMissing) {
    // A single trailing '#' would not change what the script does, but the comparison is by
    // content, so it is refused and must not run.
    place("served.sh", vendor_script + "#", 0644);
    auto changed = runInstaller(recipe, places());
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "The installer on installer.example has changed. Update "
                               "Glyphwick++ or install directly from Skyferry.");
    EXPECT_FALSE(std::filesystem::exists(path("env.txt"))) << "the changed script ran";

    // Removes the record of the first run, so that its absence below proves the second run never
    // called the downloader.
    std::filesystem::remove(path("curl-args"));
    auto missing = runInstaller(recipe, {std::nullopt, home(), "", path("tmp")});
    EXPECT_EQ(missing.error(), reference_missing_message);
    EXPECT_FALSE(std::filesystem::exists(path("curl-args"))) << "downloaded without a reference";
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(Installer, FailuresNameTheTellingLineOfTheLog) {
    recipe.downloader = place("failing-curl", "#!/bin/sh\necho 'curl: (22) The requested URL "
                                              "returned error: 404' >&2\nexit 22\n");
    EXPECT_EQ(runInstaller(recipe, places()).error(),
              "Could not download the Skyferry installer. curl: (22) The requested URL returned "
              "error: 404");

    // The last line is "cleaning up", but the summary must pick the ERROR line before it. Both
    // copies get this script, otherwise the run would end at the comparison instead of at exit
    // code 3.
    const std::string failing = "echo 'step one ERROR: no space'\necho 'cleaning up'\nexit 3\n";
    place("served.sh", failing, 0644);
    place("bundle/skyferry-install.sh", failing, 0644);
    recipe.downloader = place("fake-curl", fake_downloader);
    EXPECT_EQ(runInstaller(recipe, places()).error(),
              "Skyferry setup did not finish. step one ERROR: no space");
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(Installer, ATimeOutStopsTheWholeProcessGroup) {
    // The downloader's own child ignores SIGTERM, as a hung download might.
    recipe.downloader = place("hanging-curl", "#!/bin/sh\ntrap '' TERM\nsleep 60 &\n"
                                              "echo $! > \"$HOME/child\"\nwait\n");
    // The time-out comes after 500 ms and the grace period lasts 200 ms. The script ignores
    // SIGTERM and its sleep inherits that, so neither goes away before a SIGKILL to the whole
    // group.
    recipe.downloadLimit = 500ms;
    recipe.grace = 200ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runInstaller(recipe, places()).error(), timed_out_message);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // The pid of the background sleep, not of the downloader: killing only the direct child would
    // leave this one running.
    const pid_t child = std::stoi(testing::readBytes(path("child")));
    std::this_thread::sleep_for(100ms);
    // The entry is gone once the process is reaped, and until then its state reads Z. That letter
    // follows the command name in parentheses, hence the search for ") Z".
    const auto stat = testing::readBytes("/proc/" + std::to_string(child) + "/stat");
    EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(Installer, TheOldManagedLauncherComesBackOnlyWhenNoneWasInstalled) {
    // The work folder on another file system than the launcher, as with /tmp on tmpfs.
    const std::string shm = "/dev/shm";
    struct stat homeStatus {
    }, shmStatus{};
    // False when /dev/shm is missing or on the same device; the test then still runs, with the
    // usual folder. Across devices a plain rename fails with EXDEV, so putting the launcher back
    // cannot rely on it.
    const bool otherDevice = ::stat(home().c_str(), &homeStatus) == 0 &&
                             ::stat(shm.c_str(), &shmStatus) == 0 &&
                             homeStatus.st_dev != shmStatus.st_dev;
    auto run = places();
    if (otherDevice) {
        // The pid keeps test processes running side by side out of each other's folder.
        run.temporaryFolder = shm + "/gwpp-skyferry-" + std::to_string(::getpid());
        std::filesystem::create_directories(run.temporaryFolder);
    }
    const auto launcher = path(launcher_path_below_home);

    // Exits 0 without installing anything: a clean exit is not enough, a launcher must be there
    // afterwards.
    const std::string installsNothing = "exit 0\n";
    place("served.sh", installsNothing, 0644);
    place("bundle/skyferry-install.sh", installsNothing, 0644);
    place(launcher_path_below_home, std::string(managed_launcher_script));
    EXPECT_EQ(runInstaller(recipe, run).error(), cannot_start_message);
    EXPECT_TRUE(isManagedLauncher(launcher)) << "the old launcher is lost";

    // The managed launcher restored by the first run is still in place. This time the script
    // writes its own, which must stay and not be overwritten by the old one.
    place("served.sh", vendor_script, 0644);
    place("bundle/skyferry-install.sh", vendor_script, 0644);
    ASSERT_TRUE(runInstaller(recipe, run));
    EXPECT_EQ(testing::readBytes(launcher), "#!/bin/sh\necho 1.0\n");
    if (otherDevice) std::filesystem::remove_all(run.temporaryFolder);
}

TEST_F(Installer, ARealCurlIsGivenTheArgumentVector) {
    if (!std::filesystem::exists("/usr/bin/curl")) GTEST_SKIP() << "no curl";
    recipe.downloader = "/usr/bin/curl";
    // Nothing is expected to listen on this loopback port. Curl's code 7 means it could not
    // connect, so it had accepted all the options; a malformed one would have ended it earlier
    // with another code.
    recipe.url = "https://127.0.0.1:9/install.sh";
    const auto failed = runInstaller(recipe, places());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Could not download the Skyferry installer. curl: (7)"))
        << failed.error();
}

// The real curl against a loopback HTTPS server with a throwaway certificate.
class RealDownload : public Installer {
protected:
    void SetUp() override {
        // The recipe, the reference and served.sh must exist first: the server is given the path
        // of served.sh, and the recipe is changed below.
        Installer::SetUp();
        if (!std::filesystem::exists("/usr/bin/curl")) GTEST_SKIP() << "no curl";
        base::Pipe out = *base::makePipe();
        base::ChildLaunch launch;
        launch.program = "/usr/bin/python3";
        launch.arguments = {launch.program, GWPP_HTTPS_SERVER, path("served.sh"), path("cert.pem")};
        launch.environment = base::inheritedEnvironment();
        launch.descriptors = {0, out.write, 2};
        // Lets TearDown signal the server and any children through the negative pid.
        launch.ownProcessGroup = true;
        // The parent's write end is closed right after the spawn. If it stayed open, the read loop
        // would never see the end of the pipe when the server dies before printing anything.
        server = *base::spawnChild(launch);
        ::close(out.write);
        std::string line;
        char c;
        // The server's first line is its port. Reading byte by byte stops exactly at the line
        // feed, and an empty line means it exited without one.
        while (::read(out.read, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out.read);
        ASSERT_FALSE(line.empty()) << "the server did not start";
        base_url = "https://127.0.0.1:" + line;
        recipe.downloader = "/usr/bin/curl";
        // Makes curl accept the throwaway certificate; the untrusted case clears this list again.
        recipe.extraDownloaderArguments = {"--cacert", path("cert.pem")};
        recipe.url = base_url + "/install.sh";
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when no server was started and the pid is
        // still -1; negated, that would signal process 1.
        if (server > 0) {
            ::kill(-server, SIGKILL);
            base::waitForChild(server);
        }
    }
    pid_t server = -1;
    std::string base_url;
};

TEST_F(RealDownload, OnlyTheReferenceFromATrustedHttpsServerRuns) {
    ASSERT_TRUE(runInstaller(recipe, places()));
    EXPECT_EQ(testing::readBytes(path(launcher_path_below_home)), "#!/bin/sh\necho 1.0\n");

    place("served.sh", vendor_script + " ", 0644);
    EXPECT_EQ(runInstaller(recipe, places()).error(),
              "The installer on 127.0.0.1 has changed. Update Glyphwick++ or install directly "
              "from Skyferry.");
    place("served.sh", vendor_script, 0644);
    // The first, successful run wrote this file. With it gone, finding it in a case below means
    // that case ran the script.
    std::filesystem::remove(path("env.txt"));

    struct Case {
        const char* name;
        std::string url;
        bool trusted;
        std::string start;
    };
    // Curl's -f fails only from status 400 up, so the redirect's own reply is saved as the
    // download and then differs from the reference. Plain http is stopped by `--proto =https`,
    // which curl reports as code 1.
    const Case cases[] = {
        {"404", base_url + "/missing", true,
         "Could not download the Skyferry installer. curl: (22) The requested URL returned error: "
         "404"},
        {"a redirect is not followed", base_url + "/moved", true,
         "The installer on 127.0.0.1 has changed."},
        {"plain http", "http://127.0.0.1:9/install.sh", true,
         "Could not download the Skyferry installer. curl: (1)"},
        // The summary is curl's last line that says "failed".
        {"an untrusted certificate", base_url + "/install.sh", false,
         "Could not download the Skyferry installer. curl failed to verify"},
    };
    for (const auto& c : cases) {
        // A copy, so that a changed address or a cleared certificate list does not carry over to
        // the next case.
        auto run = recipe;
        run.url = c.url;
        if (!c.trusted) run.extraDownloaderArguments.clear();
        const auto failed = runInstaller(run, places());
        ASSERT_FALSE(failed) << c.name;
        EXPECT_TRUE(failed.error().starts_with(c.start)) << c.name << ": " << failed.error();
        EXPECT_FALSE(std::filesystem::exists(path("env.txt"))) << c.name << ": the script ran";
    }

    auto hanging = recipe;
    hanging.url = base_url + "/hang";
    hanging.downloadLimit = 700ms;
    hanging.grace = 200ms;
    EXPECT_EQ(runInstaller(hanging, places()).error(), timed_out_message);
    EXPECT_FALSE(workFoldersLeft());
}

TEST(InstallLog, TheSummaryIsTheLastTellingLineCut) {
    const testing::TempFolder folder;
    const auto log = folder.file("install.log");
    struct Case {
        const char* name;
        std::string log;
        std::string summary;
    };
    // A summary starts with a space because it is appended directly to a sentence; with nothing to
    // tell it is empty, without the space. The cut does not count that space: "error " has 6
    // characters, and 254 more make 260.
    const Case cases[] = {
        {"an earlier ERROR wins over a later plain line", "fetching\nERROR: disk full\ndone\n",
         " ERROR: disk full"},
        {"no telling line: the last one", "one\ntwo\n", " two"},
        {"not started counts", "agent not started\nbye\n", " agent not started"},
        {"only empty lines", "\n\n\r\n", ""},
        {"separators CR and U+2028",
         "a failed\rb\xE2\x80\xA8"
         "c\n",
         " a failed"},
        {"trimmed", "  \tFailed hard \t\n", " Failed hard"},
        {"cut to 260 characters", "error " + std::string(300, 'x'),
         " error " + std::string(254, 'x')},
    };
    for (const auto& c : cases) {
        testing::writeBytes(log, c.log);
        EXPECT_EQ(logSummary(log), c.summary) << c.name;
    }
    // 20,000 characters push "early error" out of the part that is read, so the last line is used
    // although it has no telling word, cut to 260.
    testing::writeBytes(log, "early error\n" + std::string(20'000, 'y') + "\n");
    EXPECT_EQ(logSummary(log), " " + std::string(260, 'y')) << "only the tail is read";
    EXPECT_EQ(logSummary(folder.file("missing")), "");
}

} // namespace
} // namespace gwpp::skyferry
