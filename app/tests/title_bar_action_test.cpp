/*
 * Checks how a page declares the strip of its title bar by which the window can be dragged. A
 * request posted to the editor's page is validated and, if accepted, stored as the window's drag
 * region, which dragStripHit later compares with a press and the current window size. The region
 * stays in force until another accepted request replaces it, so the page has to declare it again
 * after the window changes width.
 */
#include "app_fixture.hpp"
#include "bridge/title_bar_action.hpp"
#include "shell/drag_strip.hpp"

#include <cmath>
#include <limits>

namespace gwpp::testing {
namespace {

using nlohmann::json;

class TitlebarDragRegion : public AppFixture {
protected:
    TitlebarDragRegion() : editor(openShown()) {}
    std::shared_ptr<headless::PageAnswer> send(json keys) {
        keys["action"] = "titlebarDragRegion";
        return webOf(*editor).post(keys);
    }
    std::shared_ptr<EditorContext> editor;
};

TEST_F(TitlebarDragRegion, TakesFiniteDimensionsAndRefusesTheRest) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // "left" may be zero or more and the width must be above zero, both finite JSON numbers.
    // Negative zero passes because it compares equal to zero, and true is not taken as 1.
    const struct {
        const char* name;
        json keys;
        bool accepted;
    } rows[] = {
        {"left 0, width 0.5", {{"left", 0}, {"viewportWidth", 0.5}}, true},
        {"negative zero left", {{"left", -0.0}, {"viewportWidth", 1220}}, true},
        {"fractional left", {{"left", 80.5}, {"viewportWidth", 1220}}, true},
        {"width 0", {{"left", 0}, {"viewportWidth", 0}}, false},
        {"negative width", {{"left", 0}, {"viewportWidth", -3}}, false},
        {"negative left", {{"left", -1}, {"viewportWidth", 1220}}, false},
        {"left missing", {{"viewportWidth", 1220}}, false},
        {"width missing", {{"left", 80}}, false},
        {"left a string", {{"left", "80"}, {"viewportWidth", 1220}}, false},
        {"width a boolean", {{"left", 80}, {"viewportWidth", true}}, false},
        {"width null", {{"left", 80}, {"viewportWidth", nullptr}}, false},
        {"left infinite", {{"left", inf}, {"viewportWidth", 1220}}, false},
        {"width NaN", {{"left", 80}, {"viewportWidth", std::nan("")}}, false},
    };
    for (const auto& row : rows) {
        // A known region set before each row shows both outcomes: an accepted request must replace
        // 7 and 9, a refused one must leave them.
        const platform::DragRegion before{7, 9};
        windowOf(*editor).setDragRegion(before);
        const auto answer = send(row.keys);
        EXPECT_EQ(answer->calls, 1) << row.name;
        const auto region = windowOf(*editor).dragRegion();
        // Asserted and not just expected, since the checks below dereference the region.
        ASSERT_TRUE(region) << row.name;
        if (row.accepted) {
            EXPECT_EQ(answer->value, json(true)) << row.name;
            EXPECT_EQ(region->left, row.keys["left"].get<double>()) << row.name;
            EXPECT_EQ(region->width, row.keys["viewportWidth"].get<double>()) << row.name;
        } else {
            EXPECT_EQ(answer->error, "Invalid title bar dimensions.") << row.name;
            EXPECT_EQ(region->left, before.left) << row.name; // nothing changes
            EXPECT_EQ(region->width, before.width) << row.name;
        }
    }
}

TEST_F(TitlebarDragRegion, TheDeclaredStripIsWhereThePressDragsTheWindow) {
    // Held by reference, so each dragRegion() call reads what the latest request stored.
    const auto& window = windowOf(*editor);
    EXPECT_FALSE(dragStripHit(window.dragRegion(), 400, 20, 1220, 780)); // none at creation
    send({{"left", 300}, {"viewportWidth", 1220}});
    EXPECT_TRUE(dragStripHit(window.dragRegion(), 400, 20, 1220, 780));
    EXPECT_FALSE(dragStripHit(window.dragRegion(), 200, 20, 1220, 780)); // left of "left"
    // The width declared with the strip must match the window's: the same press that hit at 1220
    // misses at 1400.
    EXPECT_FALSE(dragStripHit(window.dragRegion(), 400, 20, 1400, 780)); // window widened since
    // Only a later request replaces it.
    send({{"left", 100}, {"viewportWidth", 1400}});
    EXPECT_TRUE(dragStripHit(window.dragRegion(), 200, 20, 1400, 780));
}

} // namespace
} // namespace gwpp::testing
