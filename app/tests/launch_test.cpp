#include "app_fixture.hpp"

#include <future>

namespace gwpp::testing {
namespace {

class Launch : public AppFixture {
protected:
    // Lets the recovery queue run what was submitted so far, then the main queue.
    void settle() {
        app->recoveryIO.sync([] {});
        platform.queue.runPending();
    }
};

TEST_F(Launch, CreatesTheFiveQueues) {
    EXPECT_EQ(app->recoveryIO.label(), "local.inkhollow.recovery");
    EXPECT_EQ(app->fileReads.label(), "local.inkhollow.file-reads");
    EXPECT_EQ(app->macroIO.label(), "local.inkhollow.saved-macros");
    EXPECT_EQ(app->checksumIO.label(), "local.inkhollow.checksums");
    EXPECT_EQ(app->handwritingIO.label(), "local.inkhollow.handwriting");
}

TEST_F(Launch, OpensOneWindowOnlyAfterTheRecoveryQueue) {
    // Hold the recovery queue, so that the window cannot come early.
    std::promise<void> release;
    app->recoveryIO.async([future = release.get_future().share()] { future.wait(); });
    app->finishLaunching();
    EXPECT_TRUE(app->healthTimer.has_value());
    platform.queue.runPending();
    EXPECT_TRUE(app->editors.empty());

    app->openFiles({"/a.txt"}); // opened by the system before any window exists
    EXPECT_EQ(app->pendingFiles, std::vector<std::string>{"/a.txt"});

    release.set_value();
    settle();
    ASSERT_EQ(app->editors.size(), 1u);
    const auto& editor = *app->editors.front();
    EXPECT_EQ(editor.pendingFiles, std::vector<std::string>{"/a.txt"});
    EXPECT_TRUE(app->pendingFiles.empty());
    EXPECT_EQ(editor.id.size(), 36u);
    EXPECT_TRUE(editor.pendingReveal && editor.pendingKeyFocus);
    EXPECT_EQ(app->startupWelcomeEditor.lock().get(), &editor);

    platform.queue.advance(1.2); // no page answered: the fallback shows it, as key window
    EXPECT_TRUE(windowOf(editor).isKey());
}

TEST_F(Launch, HealthTimerTicksEveryFiveSecondsAndIsCreatedOnce) {
    app->finishLaunching();
    app->finishLaunching();
    settle();
    platform.queue.advance(4.9);
    EXPECT_EQ(app->healthTicks, 0);
    platform.queue.advance(0.2);
    EXPECT_EQ(app->healthTicks, 1);
    platform.queue.advance(10);
    EXPECT_EQ(app->healthTicks, 3);
    EXPECT_EQ(app->editors.size(), 1u);
}

TEST_F(Launch, ClosingHidesTheWindowAndKeepsItsEditor) {
    app->finishLaunching();
    settle();
    platform.queue.advance(1.3);
    auto& window = windowOf(*app->editors.front());
    auto second = openShown();
    EXPECT_FALSE(window.userCloses());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(app->editors.size(), 2u);
    EXPECT_EQ(platform.terminations, 0);
    EXPECT_FALSE(windowOf(*second).userCloses());
    EXPECT_EQ(platform.terminations, 1); // nothing left to show it again from
}

} // namespace
} // namespace gwpp::testing
