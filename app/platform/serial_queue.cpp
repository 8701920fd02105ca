/*
 * Runs tasks, due timers and descriptor handlers one at a time on a single thread that sleeps in
 * epoll. Callers on other threads change the shared maps and lists under one mutex, then write to
 * an eventfd so that the loop looks at them again. The loop serves ready descriptors first, then
 * queued tasks, then due timers, and calls user code with the mutex released. Shutdown lets queued
 * tasks finish but leaves waiting timers unrun.
 */
#include "platform/serial_queue.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <pthread.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace gwpp::platform {

namespace {

// Marks the wake-up descriptor's events; source ids start at 1.
constexpr std::uint64_t wakeup_key = 0;

} // namespace

SerialQueue::SerialQueue(std::string_view component)
    : label_(std::string(queue_label_prefix) + std::string(component)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wakeup_ < 0) throw std::system_error(errno, std::generic_category(), label_);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = wakeup_key;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeup_, &event);
    // The thread starts once both descriptors exist and the wake-up one is registered, since run()
    // uses them at once.
    worker_ = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; the component's name is the useful part.
    pthread_setname_np(worker_.native_handle(), std::string(component).substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    worker_.join();
    ::close(wakeup_);
    ::close(epoll_);
}

void SerialQueue::wake() {
    const std::uint64_t one = 1;
    // A full counter already wakes the loop, so a failed write loses nothing.
    [[maybe_unused]] auto written = ::write(wakeup_, &one, sizeof one);
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake();
}

// The task and the promise are captured by reference, which holds because this call blocks until
// the task has ended. An exception from the task is carried over and thrown again here.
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

SerialQueue::SourceId SerialQueue::addReadSource(int fd, std::function<void()> onReadable) {
    // The lock covers both the registration and the map entry, so an event that arrives in between
    // waits in run() until its handler can be found.
    std::lock_guard lock(mutex_);
    const SourceId id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0)
        throw std::system_error(errno, std::generic_category(), label_ + ": read source");
    sources_[id] = {fd, std::make_shared<std::function<void()>>(std::move(onReadable))};
    return id;
}

void SerialQueue::removeReadSource(SourceId source) {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(source);
    if (found == sources_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second.fd, nullptr);
    sources_.erase(found);
}

SerialQueue::TimerId SerialQueue::after(double seconds, std::function<void()> task) {
    // NaN, infinite, zero and negative delays all become 0, which makes the timer due at once.
    const auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::isfinite(seconds) && seconds > 0 ? seconds : 0));
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        timers_.emplace(Clock::now() + delay, std::make_pair(id, std::move(task)));
    }
    wake();
    return id;
}

void SerialQueue::cancel(TimerId timer) {
    // Timers are ordered by due time, so an id takes a linear search. One that run() has already
    // taken out is not found, and nothing happens.
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first == timer) {
            timers_.erase(it);
            return;
        }
    }
}

// The caller holds the mutex. The result is epoll's timeout: 0 to only check, -1 to sleep until an
// event, else the time to the earliest timer, so 1.2 ms left gives 2.
int SerialQueue::waitMilliseconds() {
    if (!tasks_.empty() || stopping_) return 0;
    if (timers_.empty()) return -1;
    const auto left = timers_.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so a timer never wakes the loop a little early and spins.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void SerialQueue::runTask(const std::function<void()>& task) {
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

void SerialQueue::run() {
    std::array<epoll_event, 32> events{};
    for (;;) {
        int timeout;
        {
            std::lock_guard lock(mutex_);
            // Queued work still runs at shutdown: a task may carry a reply that must be sent.
            if (stopping_ && tasks_.empty()) return;
            timeout = waitMilliseconds();
        }
        const int ready = ::epoll_wait(epoll_, events.data(), events.size(), timeout);
        // An interrupted wait returns -1, which skips this loop and goes on to tasks and timers.
        for (int i = 0; i < ready; ++i) {
            const auto key = events[i].data.u64;
            if (key == wakeup_key) {
                std::uint64_t count;
                [[maybe_unused]] auto drained = ::read(wakeup_, &count, sizeof count);
                continue;
            }
            // Looked up for each event, because an earlier handler in the same batch may have
            // removed this source. The shared copy keeps the function alive if it removes its own
            // source while running.
            std::shared_ptr<std::function<void()>> handler;
            {
                std::lock_guard lock(mutex_);
                const auto found = sources_.find(key);
                if (found != sources_.end()) handler = found->second.handler;
            }
            if (handler) runTask(*handler);
        }
        // Tasks first, in submission order, then the timers that are due.
        for (;;) {
            // Taken out under the lock but run without it, so a task may itself call async, after
            // or cancel. A task queued by a task still goes before a due timer.
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (!tasks_.empty()) {
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                } else if (!stopping_ && !timers_.empty() &&
                           timers_.begin()->first <= Clock::now()) {
                    task = std::move(timers_.begin()->second.second);
                    timers_.erase(timers_.begin());
                } else {
                    break;
                }
            }
            runTask(task);
        }
    }
}

} // namespace gwpp::platform
