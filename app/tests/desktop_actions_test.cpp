/*
 * Posts page messages to one shown editor and compares the answer with what the headless platform
 * recorded. Clipboard and link requests are answered within the post, so their tests read value or
 * error at once, while process usage arrives later through the main queue, which the test has to
 * run itself. Settings on the recorders, such as refusing a write, stay on for the rest of a test
 * and are therefore made last.
 */
#include "app_fixture.hpp"

#include <chrono>
#include <thread>

namespace gwpp::testing {
namespace {

using nlohmann::json;

class DesktopActions : public AppFixture {
protected:
    DesktopActions() : editor(openShown()) {}
    // Takes the keys by value, so adding the action leaves the caller's object alone. The answer
    // is shared and may still be empty on return.
    std::shared_ptr<headless::PageAnswer> send(const std::string& action, json keys) {
        keys["action"] = action;
        return webOf(*editor).post(keys);
    }
    std::shared_ptr<EditorContext> editor;
};

TEST_F(DesktopActions, ClipboardTakesEveryByteOfAString) {
    auto& clipboard = platform.recordingClipboard;
    // The length is given because a plain literal would end at the NUL and test only "a".
    const std::string withNul("a\0b", 3);
    for (const std::string& text : {std::string(), withNul, std::string("naïve ✓")}) {
        EXPECT_EQ(send("clipboardWrite", {{"text", text}})->value, json(true));
        EXPECT_EQ(clipboard.contents, text);
    }
    // The count shows that a bad request makes no write at all; comparing contents alone would
    // miss a rewrite of the same text.
    const int writes = clipboard.writes;
    for (const json& bad : {json(3), json(nullptr)})
        EXPECT_EQ(send("clipboardWrite", {{"text", bad}})->error, "The file couldn’t be saved.");
    EXPECT_EQ(send("clipboardWrite", json::object())->error, "The file couldn’t be saved.");
    EXPECT_EQ(clipboard.writes, writes) << "the clipboard is not touched";
    EXPECT_EQ(clipboard.contents, std::string("naïve ✓"));

    clipboard.refuse = true;
    EXPECT_EQ(send("clipboardWrite", {{"text", "x"}})->error, "The file couldn’t be saved.");
    // The earlier "naïve ✓" is gone too: contents is empty, which differs from holding an empty
    // string.
    EXPECT_FALSE(clipboard.contents) << "a refused write leaves the clipboard empty";
}

TEST_F(DesktopActions, WebLinksOnlyOpenOverTheSendersWindow) {
    auto& opener = platform.recordingUriOpener;
    // The url is json rather than a string so that a number and null can be sent as well.
    const struct {
        json url;
        bool opens;
    } rows[] = {
        {"https://example.test/a?b=1", true},
        {"HTTP://EXAMPLE.TEST/", true},
        {"HtTpS://example.test/x;y&z='1'$(id)", true},
        {"ftp://example.test/", false},
        {"mailto:someone@example.test", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"example.test/no-scheme", false},
        {"https://exa mple.test/", false},
        {"", false},
        {3, false},
        {nullptr, false},
    };
    for (const auto& row : rows) {
        opener.opened.clear();
        const auto answer = send("externalLink", {{"url", row.url}});
        if (row.opens) {
            EXPECT_EQ(answer->value, json(true)) << row.url;
            // The link is handed on exactly as the page spelled it, with capitals in the scheme or
            // host and shell characters unchanged.
            EXPECT_EQ(opener.opened, std::vector<std::string>{row.url.get<std::string>()});
            EXPECT_EQ(opener.parents.back(), editor->window.get());
        } else {
            EXPECT_EQ(answer->error, "Invalid web link") << row.url;
            EXPECT_TRUE(opener.opened.empty()) << row.url;
        }
    }
    // A valid link that the desktop fails to open is answered with the value false. The error is
    // kept for links that are refused beforehand.
    opener.answer = false;
    EXPECT_EQ(send("externalLink", {{"url", "https://example.test/"}})->value, json(false));
}

} // namespace
} // namespace gwpp::testing

namespace gwpp::testing {
namespace {

TEST_F(DesktopActions, ProcessUsageAnswersOnTheMainQueueWithTheMetersValues) {
    const auto answer = send("processUsage", json::object());
    // Allows about one second, 500 rounds of 2 ms, and runs the main queue in each round because
    // the answer is delivered there.
    for (int i = 0; i < 500 && !answer->answered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        platform.queue.runPending();
    }
    ASSERT_TRUE(answer->answered);
    ASSERT_TRUE(answer->value);
    EXPECT_TRUE(answer->value->contains("residentBytes"));
    // The key is left out altogether, not sent as zero or null.
    EXPECT_FALSE(answer->value->contains("cpuPercent")) << "the first poll";
}

} // namespace
} // namespace gwpp::testing
