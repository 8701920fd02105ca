/*
 * Turns argument lists into launch options and compares the parsed fields with expected values. A
 * table holds the accepted lists, and two further tests look at the action string and at the text
 * returned for a refused list. No application is started: the checks work on returned values and
 * constant text.
 */
#include "platform/gtk/launch_options.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

using gtk::parseLaunchOptions;
using Args = std::vector<std::string>;

struct Row {
    const char* name;
    Args arguments;
    bool automation;
    bool help;
    Args files;
};

const Row accepted[] = {
    {"nothing", {}, false, false, {}},
    {"files", {"a.txt", "b c.txt"}, false, false, {"a.txt", "b c.txt"}},
    {"automation with files",
     {"--automation", "a.txt", "/tmp/b"},
     true,
     false,
     {"a.txt", "/tmp/b"}},
    {"automation after a file", {"a.txt", "--automation"}, true, false, {"a.txt"}},
    {"help", {"--help"}, false, true, {}},
    {"short help", {"-h"}, false, true, {}},
    {"version", {"--version", "a.txt"}, false, false, {"a.txt"}},
    {"dash-dash makes files of options",
     {"--", "--automation", "-x"},
     false,
     false,
     {"--automation", "-x"}},
    {"a lone dash is a file", {"-"}, false, false, {"-"}},
};

TEST(LaunchOptions, Accepted) {
    for (const auto& row : accepted) {
        const auto parsed = parseLaunchOptions(row.arguments);
        ASSERT_TRUE(parsed) << row.name << ": " << parsed.error();
        EXPECT_EQ(parsed->automation, row.automation) << row.name;
        EXPECT_EQ(parsed->help, row.help) << row.name;
        EXPECT_EQ(parsed->files, row.files) << row.name;
        // The table has no version column. The expected value is worked out from the first
        // argument, so a row that uses --version must put it first, as {"--version", "a.txt"}
        // does.
        EXPECT_EQ(parsed->version, row.arguments.size() > 0 && row.arguments[0] == "--version")
            << row.name;
    }
    // Searching back from position 0 can only match at the start, so the text after the prefix is
    // left open.
    EXPECT_EQ(gtk::versionText().rfind("glyphwick++ ", 0), 0u);
}

TEST(LaunchOptions, DesktopActionsNameTheRunningApplicationsActions) {
    EXPECT_EQ(parseLaunchOptions({"--show-all"})->action, "showAllEditors");
    EXPECT_EQ(parseLaunchOptions({"--quick-capture"})->action, "quickCapture");
    EXPECT_EQ(parseLaunchOptions({"--quit"})->action, "quit");
    EXPECT_EQ(parseLaunchOptions({"a.txt"})->action, "");
}

TEST(LaunchOptions, UnknownOptionsAreRefusedWithTheUsage) {
    // The unknown option stands last in each list, because back() supplies the name in the
    // expected message.
    for (const Args& arguments : {Args{"--automation", "--port=4444"}, Args{"-v"},
                                  Args{"a.txt", "--automation", "--verbose"}}) {
        const auto parsed = parseLaunchOptions(arguments);
        ASSERT_FALSE(parsed) << arguments.back();
        EXPECT_EQ(parsed.error(),
                  "glyphwick++: unknown option " + arguments.back() + "\n" + gtk::usage_text);
    }
}

} // namespace
} // namespace gwpp
