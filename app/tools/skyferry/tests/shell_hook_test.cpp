// The repair of the Skyferry hook line in ~/.zshrc: which lines change, and which files are
// left exactly as they were.
#include "tools/skyferry/shell_hook.hpp"
#include "tools/skyferry/tests/skyferry_fixture.hpp"

#include <filesystem>
#include <unistd.h>

namespace gwpp::skyferry {
namespace {

// Must match the whole line: the case with one trailing space leaves the file alone.
const std::string marker = "# Skyferry 24/7 Agent Daemon Auto-Check";
// The vendor's line is this text, one shell word and the suffix. Only the word may vary.
const std::string prefix =
    "case \"$-\" in *i*) [ -x \"$HOME/.skyferry/runtime/bin/python3\" ] && [ -f "
    "\"$HOME/.skyferry/engine\" ] && \"$HOME/.skyferry/runtime/bin/python3\" "
    "\"$HOME/.skyferry/engine\" agent check-daemon --server ";
const std::string suffix = " >/dev/null 2>&1 & ;; esac";

std::string hook(const std::string& word) {
    return prefix + word + suffix;
}

// The same command inside a subshell with its own 2>/dev/null, so an interactive shell does not
// announce the background job. The server word is carried over exactly as written, quotes
// included.
std::string repaired(const std::string& word) {
    return "case \"$-\" in *i*) ( [ -x \"$HOME/.skyferry/runtime/bin/python3\" ] && [ -f "
           "\"$HOME/.skyferry/engine\" ] && \"$HOME/.skyferry/runtime/bin/python3\" "
           "\"$HOME/.skyferry/engine\" agent check-daemon --server " +
           word + " >/dev/null 2>&1 & ) 2>/dev/null ;; esac";
}

TEST(ShellHook, RewritesOnlyTheVendorsLineBelowTheMarker) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> expected;
    };
    const std::string quoted = "'https://x.example/a'\"'\"'b'";
    // No expected text means the input stays as it is. The refused words would be split, expanded
    // or run by the shell, or are not one complete word; the accepted ones keep their line
    // endings, even a missing last one.
    const Case cases[] = {
        {"plain word, LF", "a\n" + marker + "\n" + hook("https://relay.example:443/x") + "\nz\n",
         "a\n" + marker + "\n" + repaired("https://relay.example:443/x") + "\nz\n"},
        {"CRLF kept", marker + "\r\n" + hook("srv") + "\r\nz\r\n",
         marker + "\r\n" + repaired("srv") + "\r\nz\r\n"},
        {"no final line feed", marker + "\n" + hook("srv"), marker + "\n" + repaired("srv")},
        {"quoted word with groups", marker + "\n" + hook(quoted) + "\n",
         marker + "\n" + repaired(quoted) + "\n"},
        {"word with a space", marker + "\n" + hook("a b") + "\n", std::nullopt},
        {"word with a dollar", marker + "\n" + hook("$SERVER") + "\n", std::nullopt},
        {"word with a backquote", marker + "\n" + hook("`id`") + "\n", std::nullopt},
        {"empty word", marker + "\n" + prefix + suffix + "\n", std::nullopt},
        {"unclosed quote", marker + "\n" + hook("'abc") + "\n", std::nullopt},
        {"not right below the marker", marker + "\n\n" + hook("srv") + "\n", std::nullopt},
        {"marker with a trailing space", marker + " \n" + hook("srv") + "\n", std::nullopt},
        {"invalid UTF-8 line", marker + "\n" + hook("srv") + "\xFF\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = patchShellHook(c.input);
        EXPECT_EQ(result, c.expected) << c.name;
        if (result) {
            // The repaired line no longer begins like the vendor's, so a second run finds nothing.
            // That matters because the repair can run again on a file it has already changed.
            EXPECT_EQ(patchShellHook(*result), std::nullopt) << c.name << ": second run";
        }
    }
}

// Members are public because the case lambdas reach them through a ShellHookFile reference, which
// protected access from the derived test class would not allow.
class ShellHookFile : public testing::SkyferryHome {
public:
    const std::string original = "export A=1\n" + marker + "\n" + hook("srv") + "\n";
    std::string profile() const { return path(".zshrc"); }
    // Looks only at the top level of the fixture's folder, where .zshrc is, for a staging file by
    // its name prefix.
    bool stagingLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with(".glyphwick-skyferry-hook-"))
                return true;
        return false;
    }
};

TEST_F(ShellHookFile, RepairsInPlaceKeepingTheModeAndLeavesNothingBehind) {
    // 0640 is not a usual default, so a file recreated without copying the mode would show.
    place(".zshrc", original, 0640);
    installShellHook(home());
    EXPECT_EQ(testing::readBytes(profile()), *patchShellHook(original));
    struct stat status {};
    ASSERT_EQ(::stat(profile().c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(ShellHookFile, LeavesFilesItMustNotTouchAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(ShellHookFile&)> prepare;
        // Handed to installShellHook, which calls it during the repair; it plays an editor saving
        // the file at that moment.
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"a link",
         [](ShellHookFile& t) {
             t.place("real-zshrc", t.original, 0644);
             std::filesystem::create_symlink(t.path("real-zshrc"), t.profile());
         },
         {}},
        {"empty", [](ShellHookFile& t) { t.place(".zshrc", "", 0644); }, {}},
        {"over 1 MiB",
         [](ShellHookFile& t) {
             // The repairable hook stays at the front, so only the size, the limit plus the
             // original's length, can be what stops the repair.
             t.place(".zshrc", t.original + std::string(max_shell_profile_bytes, '#'), 0644);
         },
         {}},
        {"owned by another user",
         [](ShellHookFile& t) {
             t.place(".zshrc", t.original, 0644);
             // Giving a file away needs root, so the loop below leaves this case out for other
             // users.
             if (::getuid() == 0) {
                 ASSERT_EQ(::chown(t.profile().c_str(), 65534, 65534), 0);
             }
         },
         {}},
        {"changed meanwhile", [](ShellHookFile& t) { t.place(".zshrc", t.original, 0644); },
         [this] { testing::writeBytes(profile(), original + "# edited\n"); }},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "owned by another user" && ::getuid() != 0) continue;
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        c.prepare(*this);
        // Read before the repair. For the case with an edit the edited text is expected instead:
        // the user's change must survive and not be replaced by a repair of the older content.
        const auto expected = c.meanwhile ? original + "# edited\n" : testing::readBytes(profile());
        installShellHook(home(), c.meanwhile);
        EXPECT_EQ(testing::readBytes(profile()), expected) << c.name;
        EXPECT_FALSE(stagingLeft()) << c.name;
        if (std::string(c.name) == "a link") {
            // Comparing content alone follows the link, so it would not notice a link replaced by
            // a regular file with the same bytes.
            EXPECT_TRUE(std::filesystem::is_symlink(profile())) << c.name;
        }
    }
}

} // namespace
} // namespace gwpp::skyferry
