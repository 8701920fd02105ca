#pragma once
// Asking a page to save its session and waiting a bounded time for its answer.

#include "platform/main_queue.hpp"
#include "platform/web_view.hpp"

#include <functional>
#include <optional>
#include <string>

namespace gwpp {

// Recovery: the page's own failure does not matter, only that it had its chance.
inline constexpr const char* recovery_flush_script =
    "try { await window.flushSession?.(); } catch (error) { void error; } return true";
inline constexpr const char* quit_flush_script = "await window.flushSession?.(); return true";
inline constexpr double recovery_flush_limit_seconds = 1.0;
inline constexpr double quit_flush_limit_seconds = 10.0;
inline constexpr const char* flush_timed_out_message = "A window did not save its session in time.";
inline constexpr const char* flush_garbled_message =
    "A window answered the session save with something other than success.";

// Runs `script` in the page and calls `done` once on the main queue: with nothing when the
// page answered true, else with the sentence of what went wrong (a failure of the script, a
// dead page, another answer, or no answer within `limitSeconds`). The web view is held until
// then.
void flushPage(std::shared_ptr<platform::WebView> web, platform::MainQueue& main,
               const char* script, double limitSeconds,
               std::function<void(std::optional<std::string> error)> done);

} // namespace gwpp
