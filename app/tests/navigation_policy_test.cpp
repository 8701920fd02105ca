/*
 * Decides what happens when a page tries to navigate, and checks the path and URL helpers used
 * around it. The table gives the target frame, whether the source is the main frame, and the URL;
 * decideNavigation answers with permission, with a file to open instead, or with neither. The last
 * test covers path clean-up and the round trip from a path to a file URL and back.
 */
#include "base/standard_path.hpp"
#include "shell/file_url.hpp"
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

using platform::FrameKind;

// A plain path, not a URL. The addresses in the table have to be decoded and standardized before
// they can equal it.
constexpr const char* page = "/bundle/Resources/index.html";

// An empty expected value means that the navigation is refused and no file is opened. The target
// FrameKind::none stands for a new window in these rows.
struct Row {
    const char* name;
    FrameKind target;
    bool sourceIsMain;
    std::optional<std::string> url;
    NavigationDecision expected;
};

// Only the bare editor page may load in the main frame. With ?x or #y it is treated as a file to
// open, like other local files. Sub-frames may load about:blank and about:srcdoc, and a request
// that comes from one never yields a file to open.
const Row rows[] = {
    {"editor page", FrameKind::main, true, "file:///bundle/Resources/index.html", {true, {}}},
    {"editor page through dot",
     FrameKind::main,
     true,
     "file:///bundle/Resources/./index.html",
     {true, {}}},
    {"editor page through dotdot",
     FrameKind::main,
     true,
     "file:///bundle/x/../Resources/index.html",
     {true, {}}},
    {"editor page percent-encoded",
     FrameKind::main,
     true,
     "file:///bundle/Resources/index%2Ehtml",
     {true, {}}},
    {"editor page on localhost",
     FrameKind::main,
     true,
     "file://localhost/bundle/Resources/index.html",
     {true, {}}},
    {"editor page with query",
     FrameKind::main,
     true,
     "file:///bundle/Resources/index.html?x",
     {false, "/bundle/Resources/index.html"}},
    {"editor page with fragment",
     FrameKind::main,
     true,
     "file:///bundle/Resources/index.html#y",
     {false, "/bundle/Resources/index.html"}},
    {"other bundle file",
     FrameKind::main,
     true,
     "file:///bundle/Resources/other.html",
     {false, "/bundle/Resources/other.html"}},
    {"local text file",
     FrameKind::main,
     true,
     "file:///home/u/notes%20one.txt",
     {false, "/home/u/notes one.txt"}},
    {"web address", FrameKind::main, true, "https://example.com/", {}},
    {"no URL", FrameKind::main, true, std::nullopt, {}},
    {"blank in main frame", FrameKind::main, true, "about:blank", {}},
    {"file of another host", FrameKind::main, true, "file://server/share/a.txt", {}},
    {"new window from main, file",
     FrameKind::none,
     true,
     "file:///home/u/a.txt",
     {false, "/home/u/a.txt"}},
    {"new window from main, web", FrameKind::none, true, "https://example.com/", {}},
    {"srcdoc sub-frame", FrameKind::sub, false, "about:srcdoc", {true, {}}},
    {"blank sub-frame", FrameKind::sub, false, "about:blank", {true, {}}},
    {"blank sub-frame from main", FrameKind::sub, true, "about:blank", {true, {}}},
    {"web sub-frame", FrameKind::sub, false, "https://example.com/", {}},
    {"file sub-frame", FrameKind::sub, false, "file:///home/u/a.txt", {}},
    {"editor page in sub-frame", FrameKind::sub, false, "file:///bundle/Resources/index.html", {}},
    {"sub-frame without URL", FrameKind::sub, false, std::nullopt, {}},
    {"new window from sub-frame", FrameKind::none, false, "file:///home/u/a.txt", {}},
    {"sub-frame targeting main", FrameKind::main, false, "file:///bundle/Resources/index.html", {}},
    {"sub-frame targeting main, blank", FrameKind::main, false, "about:blank", {}},
};

TEST(NavigationPolicy, DecidesEveryRowOfTheTable) {
    for (const auto& row : rows) {
        const auto decision = decideNavigation({row.target, row.sourceIsMain, row.url}, page);
        EXPECT_EQ(decision.allow, row.expected.allow) << row.name;
        EXPECT_EQ(decision.fileToOpen, row.expected.fileToOpen) << row.name;
    }
}

TEST(FileURL, StandardizesAndRoundTrips) {
    // The dot and the doubled slash vanish and c/.. cancels out, which leaves /a/b/d. In the next
    // case climbing above the root stays at the root.
    EXPECT_EQ(base::standardizePath("/a/./b//c/../d"), "/a/b/d");
    EXPECT_EQ(base::standardizePath("/../.."), "/");
    // Space, #, % and ? each have a meaning in a URL. Left unescaped, the # would cut the path
    // short and set hasQueryOrFragment, so both checks below depend on the escaping.
    const std::string path = "/home/u/a b#c%d?.txt";
    const auto back = parseFileURL(fileURLFromPath(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, path);
    EXPECT_FALSE(back->hasQueryOrFragment);
    EXPECT_FALSE(parseFileURL("https://x/y"));
    EXPECT_FALSE(parseFileURL("file:relative"));
}

} // namespace
} // namespace gwpp
