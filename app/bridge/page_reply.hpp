#pragma once
// The reply to one page message: called at most once, always delivered on the main queue.

#include "platform/main_queue.hpp"
#include "platform/serial_queue.hpp"
#include "platform/web_view.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gwpp {

class PageReply {
public:
    PageReply(platform::ScriptReply reply, platform::MainQueue& main);

    // The one exit of every reply; later calls are ignored.
    void operator()(std::optional<nlohmann::json> value, std::optional<std::string> error) const;
    void value(nlohmann::json result) const { (*this)(std::move(result), std::nullopt); }
    void error(std::string sentence) const { (*this)(std::nullopt, std::move(sentence)); }
    void nothing() const { (*this)(std::nullopt, std::nullopt); }
    bool answered() const { return state_->used.load(); }

private:
    struct State {
        std::atomic<bool> used{false};
        platform::ScriptReply reply;
        platform::MainQueue* main;
    };
    std::shared_ptr<State> state_;
};

// Inside a catch block: answers the exception being handled with its sentence (what() of a
// std::exception, else the generic one). A reply already given stays the only one.
void replyWithCurrentFailure(const PageReply& reply);

// Hands a page message's remaining work to a serial queue. A task that throws is answered like
// a throwing handler, so the message still gets its one reply.
void replyOnQueue(platform::SerialQueue& queue, const PageReply& reply, std::function<void()> work);

} // namespace gwpp
