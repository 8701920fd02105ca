#pragma once
// The application's own CPU load and resident memory, measured at most once a second.

#include "platform/serial_queue.hpp"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace gwpp {

inline constexpr std::uint64_t usage_reuse_ns = 999'999'999; // younger answers are reused
inline constexpr std::uint64_t usage_window_ns = 10'000'000'000;

// What one sample reads from the system; each may fail, and then is left out.
struct UsageReadings {
    std::function<std::optional<double>()> cpuSeconds;    // user + system time, all threads
    std::function<std::optional<double>()> residentBytes; // resident set size
};

// The answer: {"cpuPercent"?, "residentBytes"?} as numbers; empty is a valid answer.
class ProcessUsageMeter {
public:
    nlohmann::json sample(std::uint64_t nowNs, const UsageReadings& read);

private:
    struct Sample {
        std::uint64_t uptime;
        std::optional<double> cpuSeconds;
        nlohmann::json values;
    };
    std::optional<Sample> previous_;
};

// The meter on its own queue, reading this process only: getrusage(RUSAGE_SELF) and the
// resident pages of /proc/self/statm, from a descriptor kept open.
class ProcessUsageSampler {
public:
    ProcessUsageSampler();
    ~ProcessUsageSampler();
    ProcessUsageSampler(const ProcessUsageSampler&) = delete;
    ProcessUsageSampler& operator=(const ProcessUsageSampler&) = delete;

    // Measures on the queue and hands the answer to `done` there.
    void values(std::function<void(nlohmann::json)> done);

private:
    ProcessUsageMeter meter_; // touched only on queue_
    int statm_ = -1;
    UsageReadings readings_;
    platform::SerialQueue queue_{"process-usage"};
};

// Readings of the running process, for the sampler and its tests.
std::optional<double> ownCpuSeconds();
std::optional<double> residentBytesFrom(int statmDescriptor);
std::uint64_t monotonicNanoseconds();

} // namespace gwpp
