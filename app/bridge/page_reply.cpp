#include "bridge/page_reply.hpp"

#include "bridge/dispatcher.hpp"

#include <exception>
#include <utility>

namespace gwpp {

PageReply::PageReply(platform::ScriptReply reply, platform::MainQueue& main)
    : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
    state_->main = &main;
}

void PageReply::operator()(std::optional<nlohmann::json> value,
                           std::optional<std::string> error) const {
    if (state_->used.exchange(true)) return;
    // The platform's reply is taken out and goes on the main thread: the last copy of this
    // state may die with a worker's task, and web view objects must not be freed there.
    if (state_->main->isCurrent()) {
        platform::ScriptReply reply = std::exchange(state_->reply, nullptr);
        reply(std::move(value), std::move(error));
        return;
    }
    state_->main->post([state = state_, value = std::move(value), error = std::move(error)] {
        platform::ScriptReply reply = std::exchange(state->reply, nullptr);
        reply(value, error);
    });
}

void replyWithCurrentFailure(const PageReply& reply) {
    try {
        throw;
    } catch (const std::exception& failure) {
        reply.error(failure.what());
    } catch (...) {
        reply.error(request_failed);
    }
}

void replyOnQueue(platform::SerialQueue& queue, const PageReply& reply,
                  std::function<void()> work) {
    queue.async([reply, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            replyWithCurrentFailure(reply);
        }
    });
}

} // namespace gwpp
