#pragma once
// A labelled serial work queue: one thread running its tasks in submission order. The thread
// waits in epoll, so the same queue also serves descriptors that become readable and timers,
// which is what process runners and file watchers need.

#include "platform/queue_timers.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace gwpp::platform {

inline constexpr std::string_view queue_label_prefix = "local.inkhollow.";

class SerialQueue final : public QueueTimers {
public:
    using SourceId = std::uint64_t;

    // The label is "local.inkhollow." followed by the component's name.
    explicit SerialQueue(std::string_view component);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    // A task that throws is reported on stderr and the queue goes on with the next one.
    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it; must not be called from the queue itself.
    void sync(const std::function<void()>& task);
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

    // Calls onReadable on the queue while fd is readable, hung up or in error (level-triggered).
    // The queue does not own fd: remove the source before closing it. Any thread.
    SourceId addReadSource(int fd, std::function<void()> onReadable);
    // After this returns on the queue, the handler is not called again. Any thread.
    void removeReadSource(SourceId source);

    // Runs the task on the queue once, `seconds` from now (monotonic clock). Any thread.
    TimerId after(double seconds, std::function<void()> task) override;
    // A timer that has not started yet never runs. Any thread.
    void cancel(TimerId timer) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Source {
        int fd;
        std::shared_ptr<std::function<void()>> handler;
    };

    void run();
    void wake();
    int waitMilliseconds();
    void runTask(const std::function<void()>& task);

    std::string label_;
    int epoll_ = -1;
    int wakeup_ = -1;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::map<SourceId, Source> sources_;
    std::multimap<Clock::time_point, std::pair<TimerId, std::function<void()>>> timers_;
    std::uint64_t nextId_ = 1;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace gwpp::platform
