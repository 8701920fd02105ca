#pragma once
// The watcher of a window's open files. It calls `changed` on the main queue when a watched
// file changes; watching itself comes with the project services.

#include "platform/serial_queue.hpp"

#include <functional>
#include <memory>

namespace gwpp {

class FileWatch {
public:
    explicit FileWatch(std::function<void()> changed) : changed_(std::move(changed)) {}

    platform::SerialQueue& queue() { return *queue_; }
    // Must run on queue().
    void refresh(bool enabled) {
        if (closed_ || enabled_ == enabled) return;
        enabled_ = enabled;
    }
    // Must run on queue().
    void close() { enabled_ = false, closed_ = true; }
    bool enabled() const { return enabled_; }
    // Called by the watcher, on the main queue.
    void notifyChanged() const {
        if (changed_) changed_();
    }

private:
    std::function<void()> changed_;
    bool enabled_ = true;
    bool closed_ = false;
    // Last, so that it stops (running what is queued) before the fields above go.
    std::unique_ptr<platform::SerialQueue> queue_ =
        std::make_unique<platform::SerialQueue>("file-watch");
};

} // namespace gwpp
