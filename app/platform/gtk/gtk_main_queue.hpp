#pragma once
// The main queue on the default GLib main context.

#include "platform/main_queue.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace gwpp::gtk {

class GtkMainQueue final : public platform::MainQueue {
public:
    GtkMainQueue() = default;
    ~GtkMainQueue() override;

    void post(platform::Task task) override;
    platform::TimerId after(double seconds, platform::Task task) override;
    platform::TimerId every(double seconds, platform::Task task) override;
    void cancel(platform::TimerId timer) override;
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }
    double now() const override;

    struct Timer;

private:
    platform::TimerId schedule(double seconds, platform::Task task, bool repeats);

    std::thread::id owner_ = std::this_thread::get_id();
    std::map<platform::TimerId, unsigned> sources_; // timer → GLib source id, main thread only
    platform::TimerId next_ = 1;
};

} // namespace gwpp::gtk
