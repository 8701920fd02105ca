// The session task chain and the one session writer.

#include "session_fixture.hpp"
#include "shell/session/session_files.hpp"

namespace gwpp::testing {
namespace {

using nlohmann::json;

// Queues operations on the app's session chain and saves window sessions, then checks the order of
// events and the JSON the saves leave on disk. The chain test moves a virtual clock, so a slow
// operation takes no real time. The save tests call saveSession directly and need settle() before
// they look at its result, because the write runs on the recovery queue and its callback on the
// main queue.
class SessionChain : public SessionFixture {};

TEST_F(SessionChain, RunsOneAfterAnotherEachAnsweringBeforeTheNextAndSurvivesFailures) {
    std::vector<std::string> events;
    // The first operation finishes only after a virtual second; the second fails at once.
    app->enqueueRecovery(
        [&](session::Finish finish) {
            events.push_back("start 1");
            platform.queue.after(1.0, [&events, finish] {
                events.push_back("end 1");
                // Until finish is called the chain stays on this operation; the value 1 dumps as
                // "1", hence "reply 1 1" below.
                finish(std::optional<json>(1));
            });
        },
        [&](std::optional<json> value, std::optional<std::string>) {
            events.push_back("reply 1 " + value->dump());
        });
    app->enqueueRecovery(
        [&](session::Finish) {
            events.push_back("start 2");
            // Thrown without calling finish: the exception itself ends the operation, and its
            // sentence arrives as the reply's error.
            throw AppError("The disk is full.");
        },
        [&](std::optional<json>, std::optional<std::string> error) {
            events.push_back("reply 2 " + error.value_or("-"));
        });
    app->enqueueRecovery(
        [&](session::Finish finish) {
            events.push_back("start 3");
            // An empty optional is a success without a value, so the reply gets neither value nor
            // error.
            finish(std::optional<json>());
        },
        [&](std::optional<json> value, std::optional<std::string> error) {
            events.push_back(std::string("reply 3 ") + (value || error ? "something" : "nothing"));
        });
    platform.queue.runPending();
    // No virtual time has passed, so operations 2 and 3 still wait although both are queued.
    EXPECT_EQ(events, std::vector<std::string>{"start 1"});
    platform.queue.advance(1.0);
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "end 1", "reply 1 1", "start 2",
                                                "reply 2 The disk is full.", "start 3",
                                                "reply 3 nothing"}));
    EXPECT_FALSE(app->recoveryChain.busy());
}

TEST_F(SessionChain, LayoutSaveBeforeAnyGenerationIsFullThenLayout) {
    auto editor = open({{"docs", {doc("a", "t", "t")}}});
    // A successful save passes nullopt, so the placeholder also shows that the callback ran.
    std::optional<std::string> error = "unset";
    // A layout save needs a generation to refer to; with none yet, saveSession writes the full
    // form under a new id.
    app->saveSession(nullptr, true, [&](std::optional<std::string> e) { error = e; });
    settle();
    EXPECT_FALSE(error);
    ASSERT_TRUE(app->recoveryGeneration);
    const std::string generation = *app->recoveryGeneration;
    EXPECT_EQ(generation.size(), 36u);
    EXPECT_EQ(generation, readJSON(store())["generation"]);
    for (char c : generation)
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(std::filesystem::exists(layout()));

    app->saveSession(nullptr, true, [&](std::optional<std::string> e) { error = e; });
    settle();
    // The layout file counts only beside a session.json of the same generation, so this save must
    // reuse the id.
    EXPECT_EQ(readJSON(layout())["generation"], generation);
    EXPECT_EQ(*app->recoveryGeneration, generation);
}

TEST_F(SessionChain, SaveForANewWindowMarksItVisibleAndActiveAndHiddenOnesNot) {
    auto shown = openShown();
    auto hidden = open();
    auto fresh = open();
    // A pending reveal is stored as visible; with it cleared, only being the window saved for can
    // make `fresh` visible.
    hidden->pendingReveal = false;
    fresh->pendingReveal = false;
    app->saveSession(fresh.get(), false, [](std::optional<std::string>) {});
    settle();
    const json file = readJSON(store());
    EXPECT_EQ(file["activeWindow"], fresh->id);
    EXPECT_EQ(file["windows"][0]["visible"], true);
    EXPECT_EQ(file["windows"][1]["visible"], false);
    EXPECT_EQ(file["windows"][2]["visible"], true);
}

TEST_F(SessionChain, FailedWriteKeepsTheGenerationAndTheChainGoesOn) {
    open();
    app->saveSession(nullptr, false, [](std::optional<std::string>) {});
    settle();
    const auto generation = app->recoveryGeneration;
    breakStore();
    std::optional<std::string> error;
    app->saveSession(nullptr, false, [&](std::optional<std::string> e) { error = e; });
    settle();
    ASSERT_TRUE(error);
    // Each full save draws a new id but adopts it only once written; otherwise later layout saves
    // would name a generation that session.json does not have.
    EXPECT_EQ(app->recoveryGeneration, generation);
}

} // namespace
} // namespace gwpp::testing
