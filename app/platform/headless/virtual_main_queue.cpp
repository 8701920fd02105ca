/*
 * Keeps tasks in a map ordered by due time and then id, and runs them one at a time as
 * runPending() or advance() works through it. The lock covers the map but is released while a task
 * runs, so a task can itself post or cancel.
 */
#include "platform/headless/virtual_main_queue.hpp"

namespace gwpp::headless {

std::pair<double, platform::TimerId> VirtualMainQueue::schedule(double at, Entry entry) {
    std::lock_guard lock(mutex_);
    const auto key = std::pair{at, nextId_++};
    due_.emplace(key, std::move(entry));
    return key;
}

void VirtualMainQueue::post(platform::Task task) {
    std::lock_guard lock(mutex_);
    due_.emplace(std::pair{now_, nextId_++}, Entry{std::move(task), 0});
}

platform::TimerId VirtualMainQueue::after(double seconds, platform::Task task) {
    return schedule(now_ + seconds, Entry{std::move(task), 0}).second;
}

platform::TimerId VirtualMainQueue::every(double seconds, platform::Task task) {
    return schedule(now_ + seconds, Entry{std::move(task), seconds}).second;
}

void VirtualMainQueue::cancel(platform::TimerId timer) {
    std::lock_guard lock(mutex_);
    for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->first.second == timer) {
            due_.erase(it);
            return;
        }
    }
}

bool VirtualMainQueue::runOneDueBy(double limit) {
    std::unique_lock lock(mutex_);
    if (due_.empty() || due_.begin()->first.first > limit) return false;
    auto node = due_.extract(due_.begin());
    // A task due before the present time, such as after() with negative seconds, must not turn the
    // clock back.
    now_ = std::max(now_, node.key().first);
    if (node.mapped().interval > 0) {
        // A repeating timer keeps its id, so cancel() still finds it.
        auto again = node.mapped();
        // The next due time counts from the planned one: every(2) with advance(5) from 0 runs at 2
        // and 4 and leaves 6 queued.
        due_.emplace(std::pair{node.key().first + again.interval, node.key().second}, again);
    }
    lock.unlock();
    node.mapped().task();
    return true;
}

void VirtualMainQueue::runPending() {
    while (runOneDueBy(now_)) {
    }
}

void VirtualMainQueue::advance(double seconds) {
    const double until = now_ + seconds;
    while (runOneDueBy(until)) {
    }
    now_ = until;
}

} // namespace gwpp::headless
