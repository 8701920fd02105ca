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

// Each tick probes the shown window once; the probe answered, the next tick probes again.
TEST_F(Launch, HealthTimerTicksEveryFiveSecondsAndIsCreatedOnce) {
    app->finishLaunching();
    app->finishLaunching();
    settle();
    platform.queue.advance(1.8); // revealed at 1.2 s, key, probed 0.5 s later
    auto& web = webOf(*app->editors.front());
    const platform::RgbaImage picture{1, 3, {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255}};
    auto probesBy = [&](double seconds) {
        while (platform.queue.now() < seconds - 1e-9) {
            platform.queue.advance(std::min(0.5, seconds - platform.queue.now()));
            while (!web.snapshots.empty())
                web.answerSnapshot(picture);
            platform.queue.runPending();
        }
        return web.snapshotWidths.size();
    };
    EXPECT_EQ(probesBy(4.9), 1u);
    EXPECT_EQ(probesBy(5.1), 2u);
    EXPECT_EQ(probesBy(15.1), 4u);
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
    EXPECT_EQ(platform.terminations, 0); // the last close does not quit
    EXPECT_TRUE(platform.terminationReplies.empty());

    app->reopen(false); // a second start shows every hidden window again
    EXPECT_TRUE(window.isVisible() && windowOf(*second).isVisible());
}

} // namespace
} // namespace gwpp::testing
