/*
 * Runs a table of web view requests through the stage mapping and then the navigation decision,
 * and compares the combined result. Each row gives a stage, a URL and the main-resource flag;
 * gtk::navigationRequestAt turns them into a request or into nothing, and decideNavigation judges
 * that request against the page path. The two are tested joined, so a change in either shows up as
 * a different outcome for a named row.
 */
#include "platform/gtk/policy_stages.hpp"
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

using gtk::PolicyStage;

constexpr const char* page = "/res/index.html";

// goOn stands apart from allow: the stage produced no request, so decideNavigation was not asked.
enum class Outcome { goOn, allow, cancel, open };

struct Row {
    const char* name;
    PolicyStage stage;
    std::optional<std::string> url;
    bool mainResource;
    Outcome expected;
};

// What the web view does at each stage, through the one navigation decision.
const Row rows[] = {
    {"page load, action", PolicyStage::navigation, "file:///res/index.html", false, Outcome::goOn},
    {"page load, response", PolicyStage::response, "file:///res/index.html", true, Outcome::allow},
    {"local file link, action", PolicyStage::navigation, "file:///home/a.txt", false,
     Outcome::goOn},
    {"local file link, response", PolicyStage::response, "file:///home/a.txt", true, Outcome::open},
    {"file in an iframe, response", PolicyStage::response, "file:///home/a.txt", false,
     Outcome::cancel},
    {"page in an iframe, response", PolicyStage::response, "file:///res/index.html", false,
     Outcome::cancel},
    {"srcdoc iframe", PolicyStage::navigation, "about:srcdoc", false, Outcome::allow},
    {"blank iframe", PolicyStage::navigation, "about:blank", false, Outcome::allow},
    {"web link", PolicyStage::navigation, "https://example.com/", false, Outcome::cancel},
    {"web iframe", PolicyStage::navigation, "http://example.com/", false, Outcome::cancel},
    {"no URL", PolicyStage::navigation, std::nullopt, false, Outcome::cancel},
    {"window.open of a file", PolicyStage::newWindow, "file:///home/a.txt", false, Outcome::open},
    {"window.open of a web page", PolicyStage::newWindow, "https://example.com/", false,
     Outcome::cancel},
};

Outcome outcome(const Row& row) {
    const auto request = gtk::navigationRequestAt(row.stage, row.url, row.mainResource);
    if (!request) return Outcome::goOn;
    const auto decision = decideNavigation(*request, page);
    // Looked at before allow, because a decision that names a file to open counts as open whatever
    // its allow flag says.
    if (decision.fileToOpen) return Outcome::open;
    return decision.allow ? Outcome::allow : Outcome::cancel;
}

TEST(PolicyStages, MapEveryStageToTheNavigationDecision) {
    for (const auto& row : rows)
        EXPECT_EQ(outcome(row), row.expected) << row.name;
}

} // namespace
} // namespace gwpp
