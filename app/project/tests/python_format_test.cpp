/*
 * Checks pythonFormat, which runs black in a child process and returns the formatted text or
 * throws AppError with a sentence. Some tests run the real formatter; others put a shell script in
 * Python's place to see its arguments or force a failure. Each call works in a folder of its own
 * under tempParent, which settings places inside the test's folder so that expectCleanedUp can
 * look for leftovers.
 */
#include "base/app_error.hpp"
#include "base/tests/temp_folder.hpp"
#include "project/python_format.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using project::PythonFormatSettings;

class PythonFormatTest : public ::testing::Test {
protected:
    PythonFormatSettings settings() const {
        PythonFormatSettings chosen;
        chosen.modulesFolder = folder.file("python");
        chosen.tempParent = folder.file("runtime/Inkhollow++");
        return chosen;
    }
    // No folder of any call stays behind, whatever its outcome.
    void expectCleanedUp() const {
        const auto parent = settings().tempParent;
        // The parent need not exist, and it may stay behind after a call, but then it must be
        // empty.
        if (fs::exists(parent)) {
            EXPECT_TRUE(fs::is_empty(parent));
        }
    }
    // Writes a shell script that is started as if it were Python. The path is fixed, so a second
    // call replaces the first script.
    std::string fakePython(const std::string& body) const {
        const auto path = folder.file("python3");
        testing::writeBytes(path, "#!/bin/sh\n" + body + "\n");
        // The script is started as a program, so it needs the execute bit.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    testing::TempFolder folder;
};

TEST_F(PythonFormatTest, BlackFormatsTextAndLeavesNothingBehind) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Empty text and text already in black's style come back unchanged. The last row has a
    // two-byte and a four-byte UTF-8 character, which must survive while the quotes around them
    // change.
    const Case cases[] = {
        {"", ""},
        {"x = 1\n", "x = 1\n"},
        {"x=[1,2 ,3]\ndef f( a ):\n  return a\n", "x = [1, 2, 3]\n\n\ndef f(a):\n    return a\n"},
        {"s='caf\xc3\xa9 \xf0\x9f\x98\x80'\n", "s = \"caf\xc3\xa9 \xf0\x9f\x98\x80\"\n"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(project::pythonFormat(row.text, settings()), row.expected) << row.text;
        expectCleanedUp();
    }
}

TEST_F(PythonFormatTest, SyntaxErrorGivesBlacksWholeMessage) {
    try {
        project::pythonFormat("def f(:\n", settings());
        FAIL() << "no error";
    } catch (const AppError& error) {
        const std::string message = error.what();
        // The message is passed on untrimmed, from its first word to the newline at its end.
        EXPECT_TRUE(message.starts_with("error: cannot format ")) << message;
        EXPECT_NE(message.find("Cannot parse: 1:"), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("\n"));
    }
    expectCleanedUp();
}

TEST_F(PythonFormatTest, CallFolderIsPrivateAndCacheStaysInIt) {
    auto chosen = settings();
    // The stand-in reports what black would see: its folder's mode, the cache and stdin.
    chosen.python = fakePython("stat -c %a \"$(dirname \"$7\")\" >\"$7\"; "
                               "echo \"$BLACK_CACHE_DIR\" >>\"$7\"; "
                               "echo \"$1 $2 $3 $6\" >>\"$7\"; cat >>\"$7\"; echo end >>\"$7\"");
    // The seventh argument is the file that is read back after the run, so whatever the script
    // writes there becomes the return value.
    const auto reported = project::pythonFormat("text", chosen);
    // Cutting off the first line, the folder's mode, leaves the cache path in front.
    const auto lines = reported.substr(reported.find('\n') + 1);
    EXPECT_TRUE(reported.starts_with("700\n")) << reported;
    EXPECT_TRUE(lines.starts_with(chosen.tempParent + "/")) << reported;
    // cat copies stdin between these two lines, so finding them next to each other shows that
    // stdin was empty.
    EXPECT_NE(reported.find("-I -B -c --quiet\nend\n"), std::string::npos) << reported;
    expectCleanedUp();
}

TEST_F(PythonFormatTest, FailuresOfTheRunAreSentences) {
    struct Case {
        std::string body;
        std::string message;
    };
    // A failed run gives what was written to stderr; the ninth argument expands to nothing, so
    // that text ends after "said: ". A run that succeeds but leaves no file, or leaves the byte
    // FF, which is not UTF-8, fails on reading back. With error.txt gone there is nothing to
    // quote, so the fixed sentence is used.
    const Case cases[] = {
        {"printf 'said: %s' \"$9\" >&2; exit 3", "said: "},
        {"rm \"$7\"; exit 0",
         "The file \u201cinput.py\u201d couldn\u2019t be opened because there is no such file."},
        {"printf '\\377' >\"$7\"", "Invalid or incomplete multibyte or wide character"},
        {"rm \"$(dirname \"$7\")/error.txt\"; exit 1", project::python_format_failed},
    };
    for (const auto& row : cases) {
        auto chosen = settings();
        chosen.python = fakePython(row.body);
        try {
            project::pythonFormat("x\n", chosen);
            ADD_FAILURE() << row.body;
        } catch (const AppError& error) {
            EXPECT_EQ(error.what(), row.message) << row.body;
        }
        expectCleanedUp();
    }
    auto missing = settings();
    // Here the program cannot be started at all, and only the type of the error is checked.
    missing.python = folder.file("no-python");
    EXPECT_THROW(project::pythonFormat("x\n", missing), AppError);
    expectCleanedUp();
}

TEST_F(PythonFormatTest, RunPastTheLimitIsStoppedWithItsGroup) {
    auto chosen = settings();
    const auto marker = folder.file("grandchild-ran");
    // The grandchild would outlive a kill of the child alone.
    chosen.python = fakePython("(sleep 2; touch " + marker + ") & sleep 60");
    chosen.limitSeconds = 0.3;
    const auto started = std::chrono::steady_clock::now();
    try {
        project::pythonFormat("x\n", chosen);
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), project::python_format_too_long);
    }
    // The script would sleep for 60 seconds, so returning within 5 shows that the 0.3 second limit
    // ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    expectCleanedUp();
    ::sleep(3);
    // The wait is longer than the grandchild's two seconds, so a survivor would have made the
    // marker by now.
    EXPECT_FALSE(fs::exists(marker));
}

TEST(PythonFormatParent, NeverTheSharedTemporaryFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = runtime != nullptr ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    EXPECT_EQ(project::pythonFormatTempParent(), "/run/user/7/Inkhollow++");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", "/home/u/.cache", 1);
    // With the runtime folder unset, the cache folder is the next choice.
    EXPECT_EQ(project::pythonFormatTempParent(), "/home/u/.cache/Inkhollow++");
    ::unsetenv("XDG_CACHE_HOME");
    // The environment belongs to the whole process, so the value found at the start is put back
    // for later tests.
    if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

} // namespace
} // namespace gwpp
