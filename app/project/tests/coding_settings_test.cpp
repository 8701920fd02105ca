/*
 * Checks how per-project build, run and debugger settings are validated, stored and read back
 * through serveSettings. Requests pass through one helper that folds a refusal into an error
 * object, so a test compares plain JSON either way. The tests that store settings each build their
 * own in-memory defaults, so nothing carries over between them. Rewriting a debug adapter request
 * is checked separately and touches no stored settings.
 */
#include "platform/headless/memory_defaults.hpp"
#include "project/coding_settings.hpp"

#include <gtest/gtest.h>

namespace gwpp::coding {
namespace {

using nlohmann::json;

// A folder of std::nullopt stands for no open project.
json run(platform::UserDefaults& defaults, const std::string& action, json request = json::object(),
         std::optional<std::string> folder = "/p") {
    auto result = serveSettings(defaults, action, request, folder);
    return result ? result.value() : json{{"error", result.error()}};
}

TEST(CodingSettings, DefaultsRoundTripAndRefusals) {
    headless::MemoryDefaults defaults;
    EXPECT_EQ(run(defaults, "codingTasks"), (json{{"build", ""}, {"run", ""}}));
    EXPECT_EQ(run(defaults, "codingDebugSettings"), json(nullptr));
    EXPECT_EQ(run(defaults, "codingTasks", {}, std::nullopt)["error"],
              "Open a project folder first.");

    EXPECT_EQ(run(defaults, "codingTasksSave", {{"build", "make"}}),
              (json{{"error", "Enter build and run commands."}}));
    ASSERT_EQ(run(defaults, "codingTasksSave", {{"build", "make"}, {"run", "./a"}}), json(true));
    EXPECT_EQ(run(defaults, "codingTasks"), (json{{"build", "make"}, {"run", "./a"}}));

    // Empty arguments and launch settings are refused for gdb, yet the same object passes once its
    // executable is python. The member extra is accepted on save but does not come back.
    const json bare{
        {"executable", "gdb"}, {"arguments", json::array()}, {"launch", json::object()}};
    EXPECT_EQ(run(defaults, "codingDebugSettingsSave", {{"settings", bare}})["error"],
              "Enter a debugger adapter and its launch settings.");
    json python = bare;
    python["executable"] = "python";
    python["extra"] = 1;
    ASSERT_EQ(run(defaults, "codingDebugSettingsSave", {{"settings", python}}), json(true));
    python.erase("extra");
    EXPECT_EQ(run(defaults, "codingDebugSettings"), python);
}

TEST(CodingSettings, SizeLimitIsTheStoredText) {
    headless::MemoryDefaults defaults;
    const std::size_t frame = json{{"build", ""}, {"run", ""}}.dump().size();
    // The empty frame is 21 characters, so 65515 letters make exactly 65536, the largest text
    // accepted. One more is refused and the earlier value stays.
    const std::string fits(65536 - frame, 'b');
    EXPECT_EQ(run(defaults, "codingTasksSave", {{"build", fits}, {"run", ""}}), json(true));
    EXPECT_EQ(run(defaults, "codingTasksSave", {{"build", fits + "b"}, {"run", ""}})["error"],
              "The project settings are too large.");
    EXPECT_EQ(run(defaults, "codingTasks")["build"], fits);
}

TEST(CodingSettings, ABadStoredEntryCostsNoOtherProject) {
    headless::MemoryDefaults defaults;
    // Entries are JSON text keyed by project folder. The one for /p does not parse and reads as
    // unset; saving over it must leave /other readable.
    defaults.set(tasks_key,
                 {{"/other", R"({"build":"b","run":"r"})"}, {"/bad", 5}, {"/p", "{nope"}});
    EXPECT_EQ(run(defaults, "codingTasks"), (json{{"build", ""}, {"run", ""}}));
    ASSERT_EQ(run(defaults, "codingTasksSave", {{"build", "x"}, {"run", "y"}}), json(true));
    EXPECT_EQ(run(defaults, "codingTasks", {}, "/other")["build"], "b");
}

TEST(CodingSettings, PythonAdapterRunsTheBundledLauncher) {
    // The launcher's path goes in front of the given arguments, which keep their order.
    const auto rewritten = withPythonAdapter(
        {{"kind", "dap"}, {"executable", "python"}, {"args", {"a", "b"}}}, "/res");
    EXPECT_EQ(rewritten["executable"], "/usr/bin/python3");
    EXPECT_EQ(rewritten["args"], (json{"/res/python-dap.py", "a", "b"}));
    const json other{{"kind", "dap"}, {"executable", "/bin/x"}};
    EXPECT_EQ(withPythonAdapter(other, "/res"), other);
}

} // namespace
} // namespace gwpp::coding
