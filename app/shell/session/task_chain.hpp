#pragma once
// The session task chain: session operations run one after another on the main queue, each
// answering before the next one starts; a failing operation does not stop the chain.

#include "base/result.hpp"
#include "platform/main_queue.hpp"
#include "platform/serial_queue.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace gwpp::session {

// An operation's outcome: a value (or nothing), or its failure's sentence.
using Outcome = Result<std::optional<nlohmann::json>>;
// Called exactly once by an operation, from any thread.
using Finish = std::function<void(Outcome)>;
using Operation = std::function<void(Finish)>;
using ChainReply =
    std::function<void(std::optional<nlohmann::json> value, std::optional<std::string> error)>;

class TaskChain {
public:
    explicit TaskChain(platform::MainQueue& main) : main_(main) {}
    ~TaskChain() { *alive_ = false; }
    TaskChain(const TaskChain&) = delete;
    TaskChain& operator=(const TaskChain&) = delete;

    // Main queue. Appends the operation; returns at once.
    void enqueue(Operation operation, ChainReply reply);
    bool busy() const { return running_ || !waiting_.empty(); }

private:
    struct Link {
        Operation operation;
        ChainReply reply;
    };
    void runNext();
    void finished(const ChainReply& reply, Outcome outcome);

    platform::MainQueue& main_;
    std::deque<Link> waiting_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs `work` on `queue` and hands its result, or the sentence of what it threw, to `then` on
// the main queue.
void onQueue(platform::SerialQueue& queue, platform::MainQueue& main,
             std::function<nlohmann::json()> work,
             std::function<void(Result<nlohmann::json>)> then);
// The same at once, on the calling thread: for work shorter than the hop to a queue and back.
void runNow(const std::function<nlohmann::json()>& work,
            const std::function<void(Result<nlohmann::json>)>& then);

} // namespace gwpp::session
