// Finding the Skyferry program: the candidate folders, the launcher texts skipped on the way,
// and the prepared managed runtime.
#include "tools/skyferry/skyferry_cli.hpp"
#include "tools/skyferry/tests/skyferry_fixture.hpp"

#include <filesystem>

namespace gwpp::skyferry {
namespace {

using Lookup = testing::SkyferryHome;

const std::string vendor_program = "#!/bin/sh\necho vendor\n";

TEST_F(Lookup, ManagedLauncherIsRecognisedByItsExactBytesOnly) {
    // Newline characters are counted, so losing the one after the final line would already change
    // the result.
    EXPECT_EQ(std::count(managed_launcher_script.begin(), managed_launcher_script.end(), '\n'), 19);
    const auto exact = place("exact", std::string(managed_launcher_script));
    // The last byte but one changes while the length stays the same, so a check of the size or of
    // the opening lines alone would let this file pass.
    std::string changed(managed_launcher_script);
    changed[changed.size() - 2] = 'X';
    const auto other = place("other", changed);
    // The whole script is a prefix here and one byte follows, which a prefix comparison would
    // miss.
    const auto longer = place("longer", std::string(managed_launcher_script) + "\n");
    EXPECT_TRUE(isManagedLauncher(exact));
    EXPECT_FALSE(isManagedLauncher(other));
    EXPECT_FALSE(isManagedLauncher(longer));
    EXPECT_FALSE(isManagedLauncher(path("missing")));
}

TEST_F(Lookup, CandidateFoldersKeepAbsoluteSearchEntriesInOrderWithDuplicates) {
    // The search text holds an empty entry and the relative entry bin, and neither may add a
    // folder to the result. /opt/homebrew/bin is expected twice, once among the fixed folders and
    // once from the search text.
    const auto folders = candidateFolders(home(), "/opt/homebrew/bin::bin:/usr/bin");
    const std::vector<std::string> expected{home() + "/.local/bin", "/usr/local/bin",
                                            "/opt/homebrew/bin",    home() + "/bin",
                                            "/opt/homebrew/bin",    "/usr/bin"};
    EXPECT_EQ(folders, expected);
}

TEST_F(Lookup, SkipsLaunchersMadeByTheApplicationAndWhatCannotRun) {
    // The second folder gets a runnable vendor program in each case, so a skipped first candidate
    // shows up as the path in second and not as an empty result.
    const std::vector<std::string> folders{path("first"), path("second")};
    struct Case {
        const char* name;
        std::string first;
        mode_t firstMode;
        bool agent;
        std::string expected;
    };
    const std::string legacy = "#!/bin/sh" + std::string(legacy_launcher_marker) + "exec true\n";
    const std::string perUser = "#!/bin/sh\n" + std::string(per_user_launcher_header) + "\n";
    const Case cases[] = {
        {"vendor program first", vendor_program, 0755, false, "first"},
        {"managed launcher v1", std::string(managed_launcher_script), 0755, false, "second"},
        {"not executable", vendor_program, 0644, false, "second"},
        {"legacy v2 without agent", legacy, 0755, false, "second"},
        {"legacy v2 with agent", legacy, 0755, true, "first"},
        {"per-user header without agent", perUser, 0755, false, "second"},
    };
    for (const auto& c : cases) {
        // Files of the case before must go: the agent files of the fifth case would otherwise
        // still be there for the sixth, which runs without them. remove_all deletes the home
        // folder itself, so it is made again.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        place("first/skyferry", c.first, c.firstMode);
        place("second/skyferry", vendor_program);
        if (c.agent) {
            place(".skyferry/runtime/bin/python3", "#!/bin/sh\n");
            place(".skyferry/engine", "engine", 0644);
        }
        EXPECT_EQ(locateIn(folders, home()), path(c.expected + "/skyferry")) << c.name;
    }
}

TEST_F(Lookup, ALinkIsAcceptedAndReturnedAsFound) {
    const auto target = place("vendor/skyferry-bin", vendor_program);
    std::filesystem::create_directories(path("bin"));
    std::filesystem::create_symlink(target, path("bin/skyferry"));
    // The expected answer is the path of the link, not its target vendor/skyferry-bin.
    EXPECT_EQ(locateIn({path("bin")}, home()), path("bin/skyferry"));
    EXPECT_EQ(locateIn({path("nothing-here")}, home()), std::nullopt);
}

TEST_F(Lookup, ManagedRuntimeNeedsReadyPythonAndTheShippedEngineScript) {
    const auto shipped = place("bundle/skyferry-engine.py", "print('agent')\n", 0644);
    const auto runtime = path("runtime");
    const std::string version = std::string("runtime/") + managed_runtime_version;
    place(version + "/runtime/bin/python3", "#!/bin/sh\n");
    place(version + "/engine.py", "print('agent')\n", 0644);
    // Python and a matching engine script are in place, so the absent ready file alone decides
    // this result. An empty one is enough below.
    EXPECT_EQ(managedRuntimeCommand(shipped, runtime), std::nullopt) << "no ready";
    place(version + "/ready", "", 0644);
    // -I starts Python in isolated mode, which ignores its environment variables and the user's
    // site folder.
    const std::vector<std::string> command{path(version + "/runtime/bin/python3"), "-I",
                                           path(version + "/engine.py")};
    EXPECT_EQ(managedRuntimeCommand(shipped, runtime), command);
    EXPECT_EQ(managedRuntimeCommand(std::nullopt, runtime), std::nullopt) << "no shipped script";
    // The length is unchanged and the ready file is still there, so only a comparison of the
    // contents can tell the scripts apart.
    place(version + "/engine.py", "print('agenT')\n", 0644);
    EXPECT_EQ(managedRuntimeCommand(shipped, runtime), std::nullopt) << "one byte differs";
}

} // namespace
} // namespace gwpp::skyferry
