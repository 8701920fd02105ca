#pragma once
// One job's cancel token, shared by the main thread (which cancels) and the job's workers
// (which check), and its progress, posted to the page at most every 200 ms.

#include "base/result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace gwpp::folder_tools {

inline constexpr std::chrono::milliseconds progress_interval{200};

struct FolderProgress {
    std::string phase; // "walking", "hashing", "comparing"
    std::int64_t files = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
};

class FolderJob {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using ProgressSink = std::function<void(const FolderProgress&)>;

    explicit FolderJob(ProgressSink sink = {}, Clock clock = std::chrono::steady_clock::now);

    void cancel();
    bool cancelled() const;
    // The cancel check: the cancelled error when the flag is set.
    std::optional<Failure> check() const;

    // Any thread. The state is posted when 200 ms have passed since the last post.
    void beginPhase(const char* phase, std::int64_t bytesTotal);
    void addFiles(std::int64_t count);
    void addBytes(std::int64_t count);

private:
    void post();

    mutable std::mutex lock_;
    bool cancelled_ = false;
    ProgressSink sink_;
    Clock clock_;
    std::mutex progressLock_;
    const char* phase_ = "walking";
    std::atomic<std::int64_t> files_{0};
    std::atomic<std::int64_t> bytesDone_{0};
    std::atomic<std::int64_t> bytesTotal_{0};
    std::optional<std::chrono::steady_clock::time_point> lastPost_;
};

} // namespace gwpp::folder_tools
