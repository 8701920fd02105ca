#pragma once
// The main queue of the tests: time moves only when a test calls advance().

#include "platform/main_queue.hpp"

#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace gwpp::headless {

class VirtualMainQueue final : public platform::MainQueue {
public:
    void post(platform::Task task) override;
    platform::TimerId after(double seconds, platform::Task task) override;
    platform::TimerId every(double seconds, platform::Task task) override;
    void cancel(platform::TimerId timer) override;
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

    // Runs every task that is due now, including tasks those tasks post.
    void runPending();
    // Moves the clock forward, running each timer at its own moment, in order.
    void advance(double seconds);
    double now() const override { return now_; }

private:
    struct Entry {
        platform::Task task;
        double interval = 0; // above 0 for repeating timers
    };
    std::pair<double, platform::TimerId> schedule(double at, Entry entry);
    bool runOneDueBy(double limit);

    mutable std::mutex mutex_;
    std::thread::id owner_ = std::this_thread::get_id();
    double now_ = 0;
    platform::TimerId nextId_ = 1;
    // Ordered by due time, then by id (posting order).
    std::map<std::pair<double, platform::TimerId>, Entry> due_;
};

} // namespace gwpp::headless
