/*
 * Table tests for two pure lookups: the title a window gets from its position and session JSON,
 * and whether a point falls in the draggable strip. Each test walks an array of rows, makes one
 * call per row and streams the row's name into the failure, so that a broken case can be told from
 * its neighbours. The rows share no state.
 */
#include "shell/drag_strip.hpp"
#include "shell/window_title.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

using nlohmann::json;

struct TitleRow {
    const char* name;
    std::size_t position;
    json session;
    std::string expected;
};

TEST(WindowTitle, FollowsTheActiveDocument) {
    // The rows also fix the fallbacks. An active value that is not a string counts as absent, and
    // then only a document without an id gives its name: active 3 with a lone {"name": "n"} still
    // yields "n".
    const TitleRow rows[] = {
        {"empty session", 1, json::object(), "Glyphwick++ Window 1"},
        {"second window, active notes",
         2,
         {{"docs", {{{"id", "a"}, {"name", "x.txt"}}, {{"id", "b"}, {"name", "notes.md"}}}},
          {"active", "b"}},
         "Glyphwick++ Window 2 \u2014 notes.md"},
        {"active names no document",
         1,
         {{"docs", {{{"id", "a"}, {"name", "x"}}}}, {"active", "z"}},
         "Glyphwick++ Window 1"},
        {"no active, document without id",
         3,
         {{"docs", {{{"name", "loose.txt"}}}}},
         "Glyphwick++ Window 3 \u2014 loose.txt"},
        {"no active, document with id",
         1,
         {{"docs", {{{"id", "a"}, {"name", "x"}}}}},
         "Glyphwick++ Window 1"},
        {"numeric id does not match",
         1,
         {{"docs", {{{"id", 5}, {"name", "x"}}}}, {"active", "5"}},
         "Glyphwick++ Window 1"},
        {"name not a string",
         1,
         {{"docs", {{{"id", "a"}, {"name", 7}}}}, {"active", "a"}},
         "Glyphwick++ Window 1"},
        {"docs not a list of maps", 1, {{"docs", {"a"}}, {"active", "a"}}, "Glyphwick++ Window 1"},
        {"active not a string",
         1,
         {{"docs", {{{"name", "n"}}}}, {"active", 3}},
         "Glyphwick++ Window 1 \u2014 n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(windowTitle(row.position, row.session), row.expected) << row.name;
}

struct DragRow {
    const char* name;
    std::optional<platform::DragRegion> region;
    double x, yFromTop;
    bool expected;
};

TEST(DragStrip, HitsOnlyInsideTheDeclaredStrip) {
    // All bounds are exclusive: with W = 1220 a hit needs x between 80 and 1212 and y between 5
    // and 43. The region's second value is held against the window width with a tolerance: 1219.5
    // still hits, 1219 does not.
    constexpr double W = 1220, H = 780;
    const platform::DragRegion strip{80, W};
    const DragRow rows[] = {
        {"20 below the top, inside", strip, 400, 20, true},
        {"no region declared", std::nullopt, 400, 20, false},
        {"within 8 of the right edge", strip, W - 8, 20, false},
        {"just left of the right margin", strip, W - 8.5, 20, true},
        {"left of the region", strip, 80, 20, false},
        {"just right of left", strip, 80.5, 20, true},
        {"top 5 points", strip, 400, 5, false},
        {"just below the top 5", strip, 400, 5.5, true},
        {"43 below the top", strip, 400, 43, false},
        {"just above 43", strip, 400, 42.5, true},
        {"viewport differs by 1", platform::DragRegion{80, W - 1}, 400, 20, false},
        {"viewport differs by 0.5", platform::DragRegion{80, W - 0.5}, 400, 20, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dragStripHit(row.region, row.x, row.yFromTop, W, H), row.expected) << row.name;
}

} // namespace
} // namespace gwpp
