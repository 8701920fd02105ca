/*
 * Reports this process's CPU load as a percentage and its resident memory in bytes. A request runs
 * on the sampler's queue, where the meter either hands back its last answer or takes new readings
 * and keeps them as the baseline for the next. Load is the difference between two readings, so the
 * first answer has none.
 */
#include "tools/process_usage.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace gwpp {

nlohmann::json ProcessUsageMeter::sample(std::uint64_t now, const UsageReadings& read) {
    // The first comparison keeps the unsigned subtraction from wrapping when now is older than the
    // stored sample.
    if (previous_ && now >= previous_->uptime && now - previous_->uptime <= usage_reuse_ns)
        return previous_->values;
    const std::optional<double> cpu = read.cpuSeconds();
    const std::optional<double> resident = read.residentBytes();
    nlohmann::json values = nlohmann::json::object();
    // Load needs an earlier reading at most 10 s old and CPU time that has not gone back. With 3.0
    // s then and 3.5 s now, 2 s apart, it is 0.5 / 2 * 100 = 25; several busy threads can pass
    // 100.
    if (previous_ && now > previous_->uptime && now - previous_->uptime <= usage_window_ns &&
        previous_->cpuSeconds && cpu && *previous_->cpuSeconds <= *cpu) {
        const double percent =
            (*cpu - *previous_->cpuSeconds) / (double(now - previous_->uptime) / 1e9) * 100;
        if (std::isfinite(percent)) values["cpuPercent"] = percent;
    }
    if (resident) values["residentBytes"] = *resident;
    previous_ = Sample{now, cpu, values};
    return values;
}

std::optional<double> ownCpuSeconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1'000'000;
}

// statm: "size resident shared ..." in pages; one pread from the start of the open file.
std::optional<double> residentBytesFrom(int statm) {
    if (statm < 0) return std::nullopt;
    char text[128];
    const ssize_t got = ::pread(statm, text, sizeof text - 1, 0);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    const char* residentText = end;
    // The first number is only skipped over. With 4096-byte pages, "5000 300" gives 300 * 4096 =
    // 1,228,800.
    const unsigned long long pages = std::strtoull(residentText, &end, 10);
    if (end == residentText) return std::nullopt;
    return double(pages) * double(::sysconf(_SC_PAGESIZE));
}

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

ProcessUsageSampler::ProcessUsageSampler()
    : statm_(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)),
      readings_{ownCpuSeconds, [this] { return residentBytesFrom(statm_); }} {}

// The queue, declared last, stops first: no measurement outlives the descriptor.
ProcessUsageSampler::~ProcessUsageSampler() {
    if (statm_ >= 0) ::close(statm_);
}

void ProcessUsageSampler::values(std::function<void(nlohmann::json)> done) {
    queue_.async(
        [this, done = std::move(done)] { done(meter_.sample(monotonicNanoseconds(), readings_)); });
}

} // namespace gwpp
