/*
 * Runs a script in a page and races its answer against a timer. Both callbacks share one Wait
 * record, and the first to arrive empties it.
 */
#include "shell/lifecycle/page_flush.hpp"

#include <memory>

namespace gwpp {

void flushPage(std::shared_ptr<platform::WebView> web, platform::MainQueue& main,
               const char* script, double limitSeconds,
               std::function<void(std::optional<std::string> error)> done) {
    // Whichever comes first, the answer or the time limit, is the one outcome.
    struct Wait {
        std::function<void(std::optional<std::string>)> done;
        std::optional<platform::TimerId> timer;
    };
    auto wait = std::make_shared<Wait>(Wait{std::move(done), std::nullopt});
    auto finish = [wait, &main](std::optional<std::string> error) {
        if (!wait->done) return;
        if (wait->timer) main.cancel(*wait->timer);
        // Moved out and cleared before the call, so that a second outcome, even one arriving
        // during the call, finds nothing to run.
        auto done = std::move(wait->done);
        wait->done = nullptr;
        done(std::move(error));
    };
    // Set before the script starts, so that even an immediate answer finds the timer to cancel.
    wait->timer =
        main.after(limitSeconds, [finish, web] { finish(std::string(flush_timed_out_message)); });
    web->callAsyncFunction(
        script, [finish, web](std::optional<std::string> json, std::optional<std::string> error) {
            if (error) return finish(std::move(error));
            // A missing answer also differs from "true" and counts as garbled.
            if (json != "true") return finish(std::string(flush_garbled_message));
            finish(std::nullopt);
        });
}

} // namespace gwpp
