/*
 * Tests handwriting recognition at three levels: the image checks of recognize, the text clean-up
 * of joinRecognizedLines, and the page action that runs them in the background. A scripted
 * recognizer stands in for the engine and records its calls and the image it was given. The action
 * tests post a request, let the background queue and then the main queue run through settle, and
 * only then look at the answer.
 */
#include "app_fixture.hpp"
#include "bridge/handwriting_action.hpp"
#include "bridge/image_cards/tests/image_fixtures.hpp"
#include "tools/handwriting/handwriting_recognition.hpp"

#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace gwpp {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;
using testing::base64;
using testing::pngBytes;
using testing::pngChunk;

// Builds a PNG that announces the given number of frames, to show that more than a single image is
// refused.
std::string animatedPng(unsigned frames) {
    // The chunk goes in at byte 33: 8 bytes of signature and 25 of IHDR, which are 4 of length, 4
    // of type, 13 of data and 4 of checksum.
    std::string png = pngBytes(8, 8);
    // acTL right after IHDR: frame count, then play count.
    png.insert(33, pngChunk("acTL", testing::bigEndian(frames, 4) + testing::bigEndian(0, 4)));
    return png;
}

// The cases sit on both sides of each limit, and the large text that is no PNG fixes the order of
// the checks: it breaks the byte limit too, yet must be called unreadable.
TEST(HandwritingImage, IsCheckedInOrderBeforeTheRecognizerSeesIt) {
    struct Case {
        const char* name;
        std::string base64;
        const char* error; // nullptr: handed to the recognizer
    };
    const std::string png = base64(pngBytes(16, 8));
    const Case cases[] = {
        {"a plain PNG", png, nullptr},
        {"2048 x 1024", base64(pngBytes(2048, 1024)), nullptr},
        {"data URL prefix", "data:image/png;base64," + png, platform::unreadable_image_message},
        {"a line break", png.substr(0, 8) + "\n" + png.substr(8),
         platform::unreadable_image_message},
        {"a JPEG", base64(testing::jpegBytes(16, 8)), platform::unreadable_image_message},
        {"not Base64 padding", png.substr(0, png.size() - 1), platform::unreadable_image_message},
        {"no IEND", base64(pngBytes(16, 8, false)), platform::unreadable_image_message},
        {"two frames", base64(animatedPng(2)), platform::unreadable_image_message},
        {"0 x 0", base64(pngBytes(0, 0)), platform::unreadable_image_message},
        {"16 x 0", base64(pngBytes(16, 0)), platform::unreadable_image_message},
        {"2048 x 1025", base64(pngBytes(2048, 1025)), handwriting::image_too_large_message},
        {"2049 x 1", base64(pngBytes(2049, 1)), handwriting::image_too_large_message},
        {"over 2 MiB of bytes", base64(pngBytes(16, 8, true, 2'097'152)),
         handwriting::image_too_large_message},
        {"large but no PNG", base64(std::string(2'200'000, 'x')),
         platform::unreadable_image_message},
    };
    for (const auto& c : cases) {
        // A new recognizer for each case, so that calls counts this case alone.
        headless::ScriptedRecognizer recognizer;
        recognizer.answer = [] { return Lines{"seen"}; };
        const auto result = handwriting::recognize(c.base64, recognizer);
        if (c.error) {
            // An unexpected success is compared as an empty text, so it fails with the case's name
            // instead of reading an error that is not there.
            EXPECT_EQ(result.ok() ? "" : result.error(), c.error) << c.name;
            EXPECT_EQ(recognizer.calls, 0) << c.name;
        } else {
            EXPECT_EQ(result.ok() ? *result : result.error(), "seen") << c.name;
            EXPECT_EQ(recognizer.calls, 1) << c.name;
        }
    }
    // The recognizer must get the decoded PNG bytes unchanged, with the width and height read from
    // the header.
    headless::ScriptedRecognizer recognizer;
    ASSERT_TRUE(handwriting::recognize(base64(pngBytes(2048, 1024)), recognizer));
    EXPECT_EQ(recognizer.lastWidth, 2048u);
    EXPECT_EQ(recognizer.lastHeight, 1024u);
    EXPECT_EQ(recognizer.lastPng, pngBytes(2048, 1024));
}

// Covers the joining without any image. Blank lines alone must give an empty text, and white space
// beyond ASCII must shrink to one plain space as well.
TEST(HandwritingText, LinesBecomeOneTrimmedLineOfAtMost512Characters) {
    struct Case {
        const char* name;
        Lines lines;
        std::string text;
    };
    const Case cases[] = {
        {"nothing found", {}, ""},
        {"only blanks", {"  ", "\n", ""}, ""},
        {"one line", {"HELLO 42"}, "HELLO 42"},
        {"spaces at the seam", {"one ", " two"}, "one two"},
        {"tabs and line breaks", {"\ta\t\tb\n", "c\n"}, "a b c"},
        {"Unicode spaces", {"x\u00a0\u2003y"}, "x y"},
        {"600 letters", {std::string(600, 'a')}, std::string(512, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handwriting::joinRecognizedLines(c.lines), c.text) << c.name;

    // The limit counts characters as a reader sees them, not bytes or code points. Each accented
    // letter is one byte for e and two for the accent, so 512 of them keep 512 * 3 = 1536 bytes.
    std::string accents;
    for (int i = 0; i < 600; ++i)
        accents += "e\u0301"; // one character of two code points
    const auto cut = handwriting::joinRecognizedLines({accents});
    EXPECT_EQ(cut, accents.substr(0, 512 * 3));
}

// Sends requests through the editor's web page as the page would, with an image that passes the
// checks.
class HandwritingAction : public testing::AppFixture {
protected:
    std::shared_ptr<headless::PageAnswer> post(json request) {
        request["action"] = "recognizeHandwriting";
        return webOf(*editor).post(request);
    }
    // The order matters: sync waits for the recognition work queued before it, and runPending then
    // delivers the answer which that work posted to the main queue. The other way round, the
    // answer could still be on its way.
    void settle() {
        app->handwritingIO.sync([] {});
        platform.queue.runPending();
    }
    std::shared_ptr<EditorContext> editor = openShown();
    const std::string png = base64(pngBytes(64, 32));
};

// A request refused at the front must answer at once, without settle, and must leave the busy flag
// alone.
TEST_F(HandwritingAction, RefusesAMissingOrOversizedImageWithoutStarting) {
    struct Case {
        const char* name;
        json request;
    };
    const Case cases[] = {
        {"missing", json::object()},
        {"empty", {{"png", ""}}},
        {"not a text", {{"png", 42}}},
        {"2,796,205 bytes", {{"png", std::string(2'796'205, 'A')}}},
    };
    for (const auto& c : cases) {
        const auto answer = post(c.request);
        EXPECT_EQ(answer->error, std::string(handwriting_missing_message)) << c.name;
        EXPECT_FALSE(app->recognizingHandwriting) << c.name;
    }
    // The largest text passes the front; its bytes are no PNG.
    const auto largest = post({{"png", std::string(2'796'204, 'A')}});
    settle();
    EXPECT_EQ(largest->error, std::string(platform::unreadable_image_message));
    EXPECT_EQ(platform.recognizer.calls, 0);
}

// Holds the first recognition open with a promise, so that the second request surely arrives while
// it runs.
TEST_F(HandwritingAction, ASecondRequestIsRefusedWhileTheFirstRuns) {
    std::promise<void> release;
    // A shared future can be copied along with the lambda that the recognizer stores.
    auto released = release.get_future().share();
    platform.recognizer.answer = [released] {
        released.wait();
        return Lines{"first"};
    };
    const auto first = post({{"png", png}});
    EXPECT_TRUE(app->recognizingHandwriting);
    const auto second = post({{"png", png}});
    EXPECT_EQ(second->error, std::string(handwriting_busy_message));
    EXPECT_FALSE(first->answered);

    // Must come before settle, which would otherwise wait forever for a recognizer that is itself
    // waiting.
    release.set_value();
    settle();
    EXPECT_EQ(first->value, json("first"));
    EXPECT_EQ(first->calls, 1);
    EXPECT_FALSE(app->recognizingHandwriting);
    EXPECT_EQ(platform.recognizer.calls, 1);

    // The flag is clear again, so a later request is accepted.
    platform.recognizer.answer = [] { return Lines{"again"}; };
    const auto third = post({{"png", png}});
    settle();
    EXPECT_EQ(third->value, json("again"));
}

// Success, an empty result, a reported failure and a thrown exception must each lead to a single
// answer. All cases share one app, so a flag left set by one would also make the next be refused
// as busy.
TEST_F(HandwritingAction, EveryOutcomeAnswersOnceAndClearsTheFlag) {
    struct Case {
        const char* name;
        headless::ScriptedRecognizer::Answer answer;
        std::optional<json> value;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"text",
         [] {
             return Lines{" HELLO ", " 42"};
         },
         json("HELLO 42"), std::nullopt},
        {"nothing", [] { return Lines{}; }, json(""), std::nullopt},
        {"no model", [] { return Result<Lines>(fail(platform::recognition_data_missing_message)); },
         std::nullopt, platform::recognition_data_missing_message},
        {"a fault", []() -> Result<Lines> { throw std::runtime_error("engine fault"); },
         std::nullopt, platform::recognition_failed_message},
    };
    for (const auto& c : cases) {
        platform.recognizer.answer = c.answer;
        const auto answer = post({{"png", png}});
        settle();
        EXPECT_EQ(answer->calls, 1) << c.name;
        EXPECT_EQ(answer->value, c.value) << c.name;
        EXPECT_EQ(answer->error, c.error) << c.name;
        EXPECT_FALSE(app->recognizingHandwriting) << c.name;
    }
}

} // namespace
} // namespace gwpp
