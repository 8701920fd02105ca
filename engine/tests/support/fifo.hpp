#pragma once
// A FIFO with no writer, as an odd file at a path the engine reads, and a run of code that
// must not wait on it. A reader blocked in open is let go by a writer that opens and closes,
// so a test of the fault fails instead of hanging.

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::testing {

inline void make_fifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
}

// True when `work` returned within the deadline without a writer ever opening the FIFO.
inline bool finishes_without_a_writer(const std::string& fifo, const std::function<void()>& work,
                                      std::chrono::seconds deadline = std::chrono::seconds(5)) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(deadline) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    done.get();
    return false;
}

} // namespace gwpp::testing
