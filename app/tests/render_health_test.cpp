// Render health probes judge small snapshots; two failures in a row, a dead web process or a
// failed load replace the page, which comes back with its session. Recovery is logged.

#include "session_fixture.hpp"
#include "shell/lifecycle/page_flush.hpp"
#include "shell/lifecycle/recovery_log.hpp"
#include "shell/lifecycle/render_snapshot.hpp"

#include <regex>

namespace gwpp::testing {
namespace {

using nlohmann::json;
using platform::RgbaImage;

// A picture whose pixel (x, y) has the colour `colour(x, y)` (0xRRGGBB), fully opaque.
RgbaImage picture(int width, int height, const std::function<unsigned(int, int)>& colour) {
    // Pixels are stored row by row, four bytes each in the order red, green, blue, alpha, so pixel
    // (x, y) starts at byte 4 * (y * width + x).
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned rgb = colour(x, y);
            // The casts keep the low byte of each shifted value: 0x123456 becomes 0x12, 0x34,
            // 0x56.
            image.pixels.insert(image.pixels.end(), {static_cast<unsigned char>(rgb >> 16),
                                                     static_cast<unsigned char>(rgb >> 8),
                                                     static_cast<unsigned char>(rgb), 255});
        }
    }
    return image;
}
// Vertical stripes of `count` colours.
RgbaImage stripes(int count, int width = 64, int height = 40) {
    // Integer division turns x into a stripe number from 0 to count - 1. With 5 stripes on 64
    // columns, x = 63 gives 315 / 64 = 4 and the colour 0xc0.
    return picture(width, height, [=](int x, int) { return unsigned(x * count / width) * 0x30; });
}
// One stripe is a single colour and counts as a blank page; five stripes count as a painted one.
const RgbaImage flat = stripes(1);
const RgbaImage painted = stripes(5);

TEST(RenderSnapshot, TheGridStaysInsideThePicture) {
    // The six positions lie about a sixth of the size apart, roughly 21 for 128, and start half a
    // step in. With a size of 1 they all fall on pixel 0 instead of outside the picture.
    EXPECT_EQ(renderSamplePositions(128), (std::vector<int>{10, 31, 52, 74, 95, 116}));
    EXPECT_EQ(renderSamplePositions(1), std::vector<int>(6, 0));
    EXPECT_EQ(renderSamplePositions(7), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(RenderSnapshot, AtLeastThreeSampledColoursMakeAPicture) {
    // The size still says 64 by 40, which takes 10240 bytes, but the last pixel's four are gone.
    // Such a picture must be judged as not rendered, not read past its end.
    RgbaImage shortBuffer = painted;
    shortBuffer.pixels.resize(shortBuffer.pixels.size() - 4);
    // Red, green and blue stay equal everywhere while the alpha bytes at 3, 7, 11 and so on vary.
    // If alpha counted as colour, a blank page could pass.
    RgbaImage alphaOnly = flat;
    for (std::size_t i = 3; i < alphaOnly.pixels.size(); i += 4)
        alphaOnly.pixels[i] = static_cast<unsigned char>(i);
    // The boundary lies between two and three colours. The 0xffffff row has white columns at x =
    // 0, 21, 42 and 63, which the sampled positions miss, so a single colour is seen.
    const struct {
        const char* what;
        RgbaImage image;
        bool rendered;
    } cases[] = {
        {"one colour", flat, false},
        {"two colours", stripes(2), false},
        {"exactly three colours", stripes(3), true},
        {"many colours", painted, true},
        {"one pixel wide, three rows", picture(1, 3, [](int, int y) { return unsigned(y); }), true},
        {"one pixel", picture(1, 1, [](int, int) { return 5u; }), false},
        {"colours between the samples only",
         picture(64, 40, [](int x, int) { return x % 21 == 0 ? 0xffffffu : 0u; }), false},
        {"only the alpha differs", alphaOnly, false},
        {"no pixels", RgbaImage{}, false},
        {"fewer bytes than pixels", shortBuffer, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(looksRendered(test.image), test.rendered) << test.what;
}

// The tests drive probes on a virtual clock: they ask for a probe, answer the snapshot or hold it
// back, advance the queue, and then read the window's counters, its web view and the log.
class RenderHealth : public SessionFixture {
protected:
    // A shown window whose first probes have been answered: nothing is pending.
    std::shared_ptr<EditorContext> idle() {
        auto editor = openShown();
        // Eight steps of 0.5 s cover 4 s of queue time. Answering after each step gives the
        // window's first probes a healthy picture before their 3 s limit runs out.
        for (int step = 0; step < 8; ++step) {
            platform.queue.advance(0.5);
            answerAll(*editor, painted);
        }
        return editor;
    }
    void answerAll(EditorContext& editor, const RgbaImage& image) {
        auto& web = webOf(editor);
        while (!web.snapshots.empty())
            web.answerSnapshot(image);
        platform.queue.runPending();
    }
    void answer(EditorContext& editor, std::optional<RgbaImage> image,
                std::optional<std::string> error = {}) {
        // Exactly one snapshot may be outstanding, which also catches a probe too many. A failed
        // ASSERT leaves this helper, but the calling test goes on.
        ASSERT_EQ(webOf(editor).snapshots.size(), 1u);
        webOf(editor).answerSnapshot(std::move(image), std::move(error));
        platform.queue.runPending();
    }
    // Drops the time stamp by starting after the first space. A line without a space is kept
    // whole, since npos + 1 is 0.
    std::vector<std::string> logged() const {
        std::vector<std::string> messages;
        std::istringstream lines(readBytes(folder.file("recovery.log")));
        for (std::string line; std::getline(lines, line);)
            messages.push_back(line.substr(line.find(' ') + 1));
        return messages;
    }
    static bool asked(headless::HeadlessWebView& web) {
        // Exactly one, so a page asked twice fails this as much as a page never asked.
        return std::ranges::count(web.asyncScripts, recovery_flush_script) == 1;
    }
};

TEST_F(RenderHealth, TwoBlankProbesInARowReplaceThePageAndItComesBack) {
    auto editor = idle();
    // This copy keeps the old view alive, so it can still answer and be inspected after the window
    // has a new one.
    const auto old = editor->web;
    app->probeRenderHealth(*editor);
    EXPECT_EQ(webOf(*editor).snapshotWidths.back(), 64);
    answer(*editor, flat);
    EXPECT_EQ(editor->healthFailures, 1);
    // The retry is due 1.5 s after the failure, so at 1.49 s no snapshot may be outstanding.
    platform.queue.advance(1.49);
    EXPECT_TRUE(webOf(*editor).snapshots.empty());
    platform.queue.advance(0.01); // the probe again, 1.5 s after the first failure
    answer(*editor, flat);
    EXPECT_TRUE(editor->recovering);
    // Starting the recovery clears the count, so the new page does not inherit its predecessor's
    // failures.
    EXPECT_EQ(editor->healthFailures, 0);
    auto& oldPage = static_cast<headless::HeadlessWebView&>(*old);
    ASSERT_TRUE(asked(oldPage));
    EXPECT_TRUE(oldPage.detached);

    // The old page's answer to the flush is what lets the replacement go ahead here, well before
    // the one-second limit.
    oldPage.answerAsync("true");
    ASSERT_NE(editor->web, old);
    EXPECT_EQ(windowOf(*editor).content, editor->web.get());
    EXPECT_EQ(webOf(*editor).loadedURL, "file:///bundle/Resources/index.html");
    // The new page is shown once it is ready, and without taking the key focus.
    EXPECT_TRUE(editor->pendingReveal && !editor->pageReady && !editor->pendingKeyFocus);
    webOf(*editor).finishLoading();
    platform.queue.advance(0.05);
    EXPECT_FALSE(editor->recovering);
    EXPECT_TRUE(windowOf(*editor).isVisible());
    EXPECT_EQ(logged(), (std::vector<std::string>{"health failure 1: render snapshot blank",
                                                  "health failure 2: render snapshot blank",
                                                  "recovering window after: render snapshot blank",
                                                  "replaced web view"}));
}

TEST_F(RenderHealth, AHealthyProbeClearsFailuresAndAttempts) {
    auto editor = idle();
    // Set by hand so that the healthy answer has something to clear. Attempts left standing would
    // lengthen the wait before a later recovery.
    editor->healthFailures = 1;
    editor->recoveryAttempts = 3;
    app->probeRenderHealth(*editor);
    app->probeRenderHealth(*editor); // one in flight: no second snapshot
    answer(*editor, stripes(3));
    EXPECT_EQ(editor->healthFailures, 0);
    EXPECT_EQ(editor->recoveryAttempts, 0);
}

TEST_F(RenderHealth, ATimeOutCountsOnceAndTheLateSnapshotIsIgnored) {
    auto editor = idle();
    app->probeRenderHealth(*editor);
    // The limit is 3 s, so the failure counts at 3.00 and not at 2.99. The picture that comes
    // later is a healthy one; a count still at 1 shows that it was dropped, because judging it
    // would have cleared the count.
    platform.queue.advance(2.99);
    EXPECT_EQ(editor->healthFailures, 0);
    platform.queue.advance(0.01);
    EXPECT_EQ(editor->healthFailures, 1);
    answer(*editor, painted); // late: changes nothing
    EXPECT_EQ(editor->healthFailures, 1);
    // A timed-out probe is retried after 1.5 s just like a blank one. This one fails, and the text
    // of its error ends up in the log.
    platform.queue.advance(1.5);
    answer(*editor, std::nullopt, "the view is gone");
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "health failure 1: render snapshot timed out",
                            "health failure 2: render snapshot failed: the view is gone",
                            "recovering window after: render snapshot failed: the view is gone"}));
}

// A window that cannot be judged is not probed, and a failure reported for it resets the count.
TEST_F(RenderHealth, WindowsThatCannotBeJudgedAreLeftAlone) {
    // The last row differs from the others: a page that is not ready is not probed, but a failure
    // reported for it does count.
    const struct {
        const char* what;
        std::function<void(App&, EditorContext&, headless::HeadlessApplication&)> make;
        bool failureCounts;
    } cases[] = {
        {"hidden", [](App&, EditorContext& e, auto&) { e.window->orderOut(); }, false},
        {"miniaturized",
         [](App&, EditorContext& e, auto&) {
             static_cast<headless::HeadlessWindow&>(*e.window).miniaturize();
         },
         false},
        {"a modal window is up", [](App&, EditorContext&, auto& p) { p.modal = true; }, false},
        {"quitting", [](App& a, EditorContext&, auto&) { a.quitting = true; }, false},
        {"recovering", [](App&, EditorContext& e, auto&) { e.recovering = true; }, false},
        {"the page is not ready", [](App&, EditorContext& e, auto&) { e.pageReady = false; }, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The platform and the app are shared by the rows, so what an earlier row set must be
        // undone before idle() opens and probes the next window.
        platform.modal = false;
        app->quitting = false;
        auto editor = idle();
        test.make(*app, *editor, platform);
        // The list grows with the snapshots asked for, so an unchanged size shows that neither the
        // direct probe nor the timer's tick took one.
        const auto before = webOf(*editor).snapshotWidths.size();
        app->probeRenderHealth(*editor);
        app->healthTimerTick();
        EXPECT_EQ(webOf(*editor).snapshotWidths.size(), before);
        editor->healthFailures = 0;
        app->noteHealthFailure(*editor, "render snapshot blank");
        EXPECT_EQ(editor->healthFailures, test.failureCounts ? 1 : 0);
        editor->recovering = true; // ends what the count started
    }
}

TEST_F(RenderHealth, RepeatedRecoveriesBackOffUpToHalfAMinute) {
    // The wait grows by 4 s with each earlier attempt, up to 30 s: 6 attempts give 4 + 6 * 4 = 28,
    // while 7 would give 32 and are held at 30.
    const std::pair<int, double> cases[] = {{0, 4}, {1, 8}, {6, 28}, {7, 30}, {20, 30}};
    for (const auto& [attempts, delay] : cases) {
        SCOPED_TRACE(attempts);
        auto editor = idle();
        editor->recoveryAttempts = attempts;
        // The last recovery counts as just done, so no part of the wait has passed when the
        // request comes.
        editor->lastRecoveryAt = platform.queue.now();
        app->recoverWindow(*editor, "WebContent process terminated");
        platform.queue.advance(delay - 0.25);
        EXPECT_FALSE(editor->recovering);
        platform.queue.advance(0.25); // the whole delay after the request
        EXPECT_TRUE(editor->recovering);
        EXPECT_EQ(editor->recoveryAttempts, attempts + 1);
    }
}

TEST_F(RenderHealth, ASecondRecoveryFiveSecondsAfterTheFirstWaitsEightSeconds) {
    auto editor = idle();
    platform.modal = true; // no probe comes between: a healthy one would reset the attempts
    webOf(*editor).terminateWebProcess();
    EXPECT_TRUE(editor->recovering); // the first proceeds at once
    // Nobody answers for the dead page, so the one-second limit brings the new view, and
    // finishLoading() below reaches that one.
    platform.queue.advance(1.0);
    webOf(*editor).finishLoading();
    platform.queue.advance(0.05);
    ASSERT_FALSE(editor->recovering);
    // The clock now stands 5 s after the first recovery. One attempt makes the next wait 4 + 4 = 8
    // s, counted from the second request, so that recovery starts at 13 s.
    platform.queue.advance(5 - 1.05);
    webOf(*editor).terminateWebProcess();
    platform.queue.advance(7.75);
    EXPECT_FALSE(editor->recovering);
    platform.queue.advance(0.25);
    EXPECT_TRUE(editor->recovering);
}

// The page's answer and the one-second limit race; there is one replacement either way.
TEST_F(RenderHealth, EachRecoveryReplacesThePageOnce) {
    // A page that is still loading is not asked to flush, yet its replacement waits out the same
    // second.
    const struct {
        const char* what;
        bool loading;
        std::optional<std::string> answer; // none: the page never answers in time
    } cases[] = {
        {"answers", false, "true"},
        {"never answers", false, std::nullopt},
        {"still loading", true, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto editor = idle();
        const auto kept = editor->web; // for its late answer
        auto& old = webOf(*editor);
        old.loading = test.loading;
        // Views made for earlier rows are counted too, so the checks compare with the number
        // before this row.
        const auto views = platform.webViews.size();
        app->recoverWindow(*editor, "render snapshot blank");
        EXPECT_EQ(asked(old), !test.loading);
        if (test.answer) old.answerAsync(*test.answer);
        platform.queue.advance(0.99);
        EXPECT_EQ(platform.webViews.size(), views + (test.answer ? 1 : 0));
        platform.queue.advance(0.02);
        EXPECT_EQ(platform.webViews.size(), views + 1);
        if (!test.loading && !test.answer) old.answerAsync("true"); // late: nothing more
        platform.queue.advance(2);
        // The rows write to one log, so the expected count is the row's index plus one: 1, 2, 3.
        EXPECT_EQ(std::ranges::count(logged(), "replaced web view"),
                  static_cast<long>(&test - cases + 1));
    }
}

TEST_F(RenderHealth, AFailedLoadRecoversUnlessThePageWasReplacedMeanwhile) {
    auto editor = idle();
    webOf(*editor).failLoad("Could not connect");
    // A failed load is acted on after 0.5 s, not at once.
    platform.queue.advance(0.25);
    EXPECT_FALSE(editor->recovering);
    platform.queue.advance(0.25);
    EXPECT_TRUE(editor->recovering);
    // Ends the test before back() would be called on an empty vector.
    ASSERT_FALSE(logged().empty());
    EXPECT_EQ(logged().back(), "recovering window after: navigation failed: Could not connect");

    auto other = idle();
    webOf(*other).failLoad("Could not connect");
    // The page is replaced within the half second. The waiting recovery was meant for the page
    // that failed, so it must not start for the new one.
    app->replaceWebView(*other);
    platform.queue.advance(0.5);
    EXPECT_FALSE(other->recovering);
}

TEST_F(RenderHealth, ACrashedHiddenPageComesBackWithItsSessionAndIsShown) {
    auto editor = idle();
    const json session = {{"docs", {doc("a", "typed before the crash", "")}}, {"active", "a"}};
    ASSERT_FALSE(persist(*editor, session)->error);
    windowOf(*editor).userCloses();
    webOf(*editor).terminateWebProcess();
    webOf(*editor).answerAsync(std::nullopt, "The web process crashed."); // a dead page
    // The replacement went ahead although the flush failed. The empty script list shows that this
    // is the new page, since the old one had been sent the flush script.
    auto& page = webOf(*editor);
    EXPECT_TRUE(page.asyncScripts.empty());
    const auto restored = send(*editor, {{"action", "restore"}});
    ASSERT_TRUE(restored->value && restored->value->is_string()) << restored->error.value_or("");
    EXPECT_EQ(json::parse(restored->value->get<std::string>()), session);
    page.finishLoading();
    platform.queue.advance(0.05);
    EXPECT_TRUE(windowOf(*editor).isVisible());
    // The window comes back although the user had closed it, but it must not take the key focus.
    EXPECT_FALSE(windowOf(*editor).isKey());
}

TEST_F(RenderHealth, NothingIsRecoveredOrReplacedWhileQuitting) {
    auto editor = idle();
    const auto old = editor->web;
    app->quitting = true;
    webOf(*editor).terminateWebProcess();
    // Called directly as well, because the replacement has to refuse while quitting even when no
    // recovery asked for it.
    app->replaceWebView(*editor);
    platform.queue.advance(2);
    EXPECT_FALSE(editor->recovering);
    EXPECT_EQ(editor->web, old);
}

TEST_F(RenderHealth, TheLogIsCreatedThenAppendedAndAFolderInTheWayLosesOnlyTheLine) {
    const std::string logFolder = folder.file("support");
    // The test does not create this folder: the first call has to make it, and the second has to
    // append and not overwrite.
    logRenderRecovery(logFolder, "recovering window after: x");
    logRenderRecovery(logFolder, "replaced web view");
    const std::regex line("[0-9]+\\.[0-9]{3} (recovering window after: x|replaced web view)");
    std::istringstream lines(readBytes(logFolder + "/recovery.log"));
    int count = 0;
    for (std::string text; std::getline(lines, text); ++count)
        EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_EQ(count, 2);
    // The time stamp keeps three decimals: 1700000000.1234 becomes 1700000000.123.
    EXPECT_EQ(recoveryLogLine(1700000000.1234, "m"), "1700000000.123 m\n");

    // A plain file stands where the log folder would be, so the folder cannot be made. The line is
    // lost, but the file must keep its bytes.
    writeBytes(folder.file("blocked"), "in the way");
    logRenderRecovery(folder.file("blocked"), "lost"); // no crash, nothing written
    EXPECT_EQ(readBytes(folder.file("blocked")), "in the way");
}

} // namespace
} // namespace gwpp::testing
