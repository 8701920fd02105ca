#include "platform/serial_queue.hpp"

#include <cstdio>
#include <exception>
#include <future>
#include <pthread.h>

namespace gwpp::platform {

SerialQueue::SerialQueue(std::string_view component)
    : label_(std::string(queue_label_prefix) + std::string(component)) {
    worker_ = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; the component's name is the useful part.
    pthread_setname_np(worker_.native_handle(), std::string(component).substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    async([&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Queued work still runs at shutdown: a task may carry a reply that must be sent.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // A task that throws must not end the application; whoever waits for its result
        // (a page reply, sync) catches inside the task itself.
        try {
            task();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s: a task failed: %s\n", label_.c_str(), failure.what());
        } catch (...) {
            std::fprintf(stderr, "%s: a task failed\n", label_.c_str());
        }
    }
}

} // namespace gwpp::platform
