#include "bridge/page_reply.hpp"

#include "bridge/dispatcher.hpp"

#include <exception>

namespace gwpp {

PageReply::PageReply(platform::ScriptReply reply, platform::MainQueue& main)
    : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
    state_->main = &main;
}

void PageReply::operator()(std::optional<nlohmann::json> value,
                           std::optional<std::string> error) const {
    if (state_->used.exchange(true)) return;
    if (state_->main->isCurrent()) {
        state_->reply(std::move(value), std::move(error));
        return;
    }
    state_->main->post([state = state_, value = std::move(value), error = std::move(error)] {
        state->reply(value, error);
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
