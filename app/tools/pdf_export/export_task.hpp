#pragma once
// The cancellation flag of one export, shared by the main thread and the export queue. The
// final check and the commit hold the lock together, so a late Cancel waits for the commit.

#include <mutex>

namespace gwpp::pdf_export {

class ExportTask {
public:
    void stop() {
        std::lock_guard hold(lock);
        stopped_ = true;
    }
    bool isStopped() {
        std::lock_guard hold(lock);
        return stopped_;
    }
    // Only while lock is held.
    bool stoppedLocked() const { return stopped_; }

    std::mutex lock;

private:
    bool stopped_ = false;
};

} // namespace gwpp::pdf_export
