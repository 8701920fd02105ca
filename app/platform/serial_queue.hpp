#pragma once
// A labelled serial work queue: one thread running its tasks in submission order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace gwpp::platform {

inline constexpr std::string_view queue_label_prefix = "local.inkhollow.";

class SerialQueue {
public:
    // The label is "local.inkhollow." followed by the component's name.
    explicit SerialQueue(std::string_view component);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    // A task that throws is reported on stderr and the queue goes on with the next one.
    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it; must not be called from the queue itself.
    void sync(const std::function<void()>& task);
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace gwpp::platform
