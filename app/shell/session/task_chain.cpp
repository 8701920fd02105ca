/*
 * Runs queued operations strictly one at a time on the main queue. An added operation starts at
 * once when nothing is running; its outcome, brought to the main queue if it came from another
 * thread, goes to its reply, and a posted step then starts the next. The running flag and the
 * waiting list belong to the main queue, so they need no lock. Two free helpers turn thrown
 * exceptions into results in the same way.
 */
#include "shell/session/task_chain.hpp"

#include "bridge/dispatcher.hpp"

#include <atomic>
#include <exception>

namespace gwpp::session {

// Call this only from inside a catch block: the bare rethrow ends the process when no exception is
// being handled. An AppError keeps its domain and code, and a thrown non-exception gets a general
// message.
static Failure currentFailure() {
    try {
        throw;
    } catch (const AppError& error) {
        return Failure{error.what(), error.domain, error.code};
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail(request_failed);
    }
}

void TaskChain::enqueue(Operation operation, ChainReply reply) {
    waiting_.push_back({std::move(operation), std::move(reply)});
    if (!running_) runNext();
}

void TaskChain::finished(const ChainReply& reply, Outcome outcome) {
    if (outcome)
        reply(std::move(outcome.value()), std::nullopt);
    else
        reply(std::nullopt, outcome.error());
    // Cleared only after the reply has run, so an operation enqueued from within the reply waits
    // its turn.
    running_ = false;
    // The next operation starts from the queue, so a long chain never deepens the stack.
    std::weak_ptr<bool> alive = alive_;
    main_.post([this, alive] {
        // An enqueue may have started an operation before this posted step runs, hence the second
        // look at running_.
        if (const auto still = alive.lock(); still && *still && !running_) runNext();
    });
}

void TaskChain::runNext() {
    if (waiting_.empty()) return;
    Link link = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = true;
    auto used = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue* main = &main_;
    auto reply = std::make_shared<ChainReply>(std::move(link.reply));
    Finish finish = [this, used, alive, main, reply](Outcome outcome) {
        // The first outcome wins: an operation that finishes and then throws has the failure from
        // the catch below dropped.
        if (used->exchange(true)) return;
        auto deliver = [this, alive, reply, outcome = std::move(outcome)]() mutable {
            if (const auto still = alive.lock(); still && *still)
                finished(*reply, std::move(outcome));
        };
        if (main->isCurrent())
            deliver();
        else
            main->post(std::move(deliver));
    };
    try {
        link.operation(finish);
    } catch (...) {
        finish(currentFailure());
    }
}

void onQueue(platform::SerialQueue& queue, platform::MainQueue& main,
             std::function<nlohmann::json()> work,
             std::function<void(Result<nlohmann::json>)> then) {
    queue.async([&main, work = std::move(work), then = std::move(then)]() mutable {
        std::optional<Result<nlohmann::json>> result;
        try {
            result.emplace(work());
        } catch (...) {
            result.emplace(currentFailure());
        }
        main.post([then = std::move(then), result = std::move(*result)]() mutable {
            then(std::move(result));
        });
    });
}

void runNow(const std::function<nlohmann::json()>& work,
            const std::function<void(Result<nlohmann::json>)>& then) {
    std::optional<Result<nlohmann::json>> result;
    try {
        result.emplace(work());
    } catch (...) {
        result.emplace(currentFailure());
    }
    // Called outside the try, so an exception from then itself reaches the caller and cannot make
    // then run twice.
    then(std::move(*result));
}

} // namespace gwpp::session
