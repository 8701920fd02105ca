#pragma once
// The main queue: the one thread that owns every window, web view and App field.

#include <cstdint>
#include <functional>

namespace gwpp::platform {

using Task = std::function<void()>;
using TimerId = std::uint64_t;

class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs the task later on the main thread; safe to call from any thread.
    virtual void post(Task task) = 0;
    // Runs the task once, `seconds` from now. This and the two below: main thread only.
    virtual TimerId after(double seconds, Task task) = 0;
    // Runs the task every `seconds`, also while a menu or a modal dialog is open.
    virtual TimerId every(double seconds, Task task) = 0;
    virtual void cancel(TimerId timer) = 0;
    // True on the main thread.
    virtual bool isCurrent() const = 0;
    // Seconds on a clock that only moves forward.
    virtual double now() const = 0;
};

} // namespace gwpp::platform
