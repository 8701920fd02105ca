/*
 * Runs tasks on the GLib main loop, either as soon as it is free or after a delay. Each task sits
 * in a heap box owned by its GLib source, which deletes it when the source ends. Timers are also
 * listed in sources_, so that cancel and the destructor can remove them; posted tasks are not
 * listed and cannot be cancelled.
 */
#include "platform/gtk/gtk_main_queue.hpp"

#include <glib.h>

namespace gwpp::gtk {

struct GtkMainQueue::Timer {
    GtkMainQueue* queue;
    platform::TimerId id;
    platform::Task task;
    bool repeats;
};

GtkMainQueue::~GtkMainQueue() {
    for (const auto& [id, source] : sources_)
        g_source_remove(source);
}

void GtkMainQueue::post(platform::Task task) {
    auto* boxed = new platform::Task(std::move(task));
    // Default priority instead of idle priority puts posted tasks level with timers, so a busy
    // loop does not starve them.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<platform::Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<platform::Task*>(data); });
}

platform::TimerId GtkMainQueue::schedule(double seconds, platform::Task task, bool repeats) {
    const platform::TimerId id = next_++;
    auto* timer = new Timer{this, id, std::move(task), repeats};
    // Rounds to the nearest millisecond: 0.25 s gives 250, and 0.0004 s gives 0.4 + 0.5, cut to 0.
    const auto milliseconds = static_cast<guint>(seconds * 1000 + 0.5);
    const guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            auto* timer = static_cast<Timer*>(data);
            // A one-shot timer leaves the map before its task runs, so a cancel of its own id from
            // inside the task finds nothing and does not remove the source a second time.
            if (!timer->repeats) timer->queue->sources_.erase(timer->id);
            timer->task();
            // Still readable if the task cancelled its own timer, as GLib keeps the box until this
            // callback returns.
            return timer->repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        timer, [](gpointer data) { delete static_cast<Timer*>(data); });
    sources_[id] = source;
    return id;
}

platform::TimerId GtkMainQueue::after(double seconds, platform::Task task) {
    return schedule(seconds, std::move(task), false);
}

platform::TimerId GtkMainQueue::every(double seconds, platform::Task task) {
    return schedule(seconds, std::move(task), true);
}

void GtkMainQueue::cancel(platform::TimerId timer) {
    const auto found = sources_.find(timer);
    if (found == sources_.end()) return;
    g_source_remove(found->second);
    sources_.erase(found);
}

double GtkMainQueue::now() const {
    // Microseconds to seconds. The clock ignores changes of the system time, so only differences
    // between two readings mean anything.
    return double(g_get_monotonic_time()) / 1e6;
}

} // namespace gwpp::gtk
