#pragma once
// Delayed tasks on a serial queue, behind an interface so that tests drive the clock by hand.

#include <cstdint>
#include <functional>

namespace gwpp::platform {

class QueueTimers {
public:
    using TimerId = std::uint64_t;
    virtual ~QueueTimers() = default;
    // Runs the task on the queue once, `seconds` from now.
    virtual TimerId after(double seconds, std::function<void()> task) = 0;
    // A timer that has not started yet never runs.
    virtual void cancel(TimerId timer) = 0;
};

} // namespace gwpp::platform
