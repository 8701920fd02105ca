#pragma once
// Timers of a serial queue whose clock moves only when a test calls advance().

#include "platform/queue_timers.hpp"
#include "platform/serial_queue.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace gwpp::headless {

class VirtualQueueTimers final : public platform::QueueTimers {
public:
    TimerId after(double seconds, std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        const TimerId id = nextId_++;
        due_.emplace(std::pair{now_ + seconds, id}, std::move(task));
        return id;
    }
    void cancel(TimerId timer) override {
        std::lock_guard lock(mutex_);
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->first.second == timer) return void(due_.erase(it));
    }
    // Moves the clock forward, running each due timer at its moment on the queue, in order.
    void advance(double seconds, platform::SerialQueue& queue) {
        const double until = now_ + seconds;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (due_.empty() || due_.begin()->first.first > until) break;
                auto node = due_.extract(due_.begin());
                now_ = node.key().first;
                task = std::move(node.mapped());
            }
            queue.sync(task);
        }
        std::lock_guard lock(mutex_);
        now_ = until;
    }
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return due_.size();
    }

private:
    mutable std::mutex mutex_;
    double now_ = 0;
    TimerId nextId_ = 1;
    std::map<std::pair<double, TimerId>, std::function<void()>> due_;
};

} // namespace gwpp::headless
