/*
 * Checks the CPU share and resident size figures at three levels. ProcessUsageMeter gets clock
 * values and readings set by hand, so its rules on intervals and missing readings can be tried
 * without waiting. residentBytesFrom is compared with the figure the kernel reports, and
 * ProcessUsageSampler is polled around a thread that really uses the processor. The meter keeps
 * state from one sample to the next, so the order of calls within a test matters.
 */
#include "tools/process_usage.hpp"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
// One second in nanoseconds, the unit in which the meter takes its clock values.
constexpr std::uint64_t second = 1'000'000'000;

// Readings the test sets by hand, counting how often the meter asks.
struct FakeReadings {
    std::optional<double> cpu = 10.0;
    std::optional<double> resident = 4096;
    int reads = 0;
    // Both lambdas hold this, so the object must outlive the readings it hands out, and later
    // changes to cpu or resident reach the meter. Only the CPU reading is counted.
    UsageReadings readings() {
        return {[this] { return ++reads, cpu; }, [this] { return resident; }};
    }
};

TEST(ProcessUsageMeter, FollowsTheSampleRules) {
    ProcessUsageMeter meter;
    FakeReadings fake;
    const auto read = fake.readings();
    const std::uint64_t t0 = 100 * second;

    EXPECT_EQ(meter.sample(t0, read), json({{"residentBytes", 4096.0}})) << "first poll";
    fake.cpu = 10.5;
    // This poll repeats the first sample, so the new CPU time of 10.5 is not seen yet.
    EXPECT_EQ(meter.sample(t0 + second / 2, read), json({{"residentBytes", 4096.0}}));
    EXPECT_EQ(fake.reads, 1) << "a poll within a second reads nothing";

    // The interval runs from t0, because the poll at half a second did not become a new starting
    // point.
    const auto second_poll = meter.sample(t0 + 2 * second, read);
    EXPECT_DOUBLE_EQ(second_poll["cpuPercent"].get<double>(), 25.0); // 0.5 s of 2 s
    fake.resident.reset();
    const auto idle = meter.sample(t0 + 4 * second, read);
    EXPECT_EQ(idle, json({{"cpuPercent", 0.0}})) << "idle, and resident size unavailable";

    fake.resident = 8192;
    EXPECT_EQ(meter.sample(t0 + 24 * second, read), json({{"residentBytes", 8192.0}}))
        << "20 s apart: no CPU share";
    // The poll at 24 s gave no share but did become the new starting point: CPU time went from
    // 10.5 to 11.5 in the 2 s since, which is 50 percent.
    fake.cpu = 11.5;
    EXPECT_DOUBLE_EQ(meter.sample(t0 + 26 * second, read)["cpuPercent"].get<double>(), 50.0);

    const int before = fake.reads;
    EXPECT_EQ(meter.sample(t0 + 25 * second, read), json({{"residentBytes", 8192.0}}))
        << "a clock going back neither reuses nor measures";
    EXPECT_EQ(fake.reads, before + 1);
}

TEST(ProcessUsageMeter, CpuTimeUnavailableOrGoingBackLeavesTheShareOut) {
    ProcessUsageMeter meter;
    FakeReadings fake;
    const auto read = fake.readings();
    fake.cpu.reset(); // getrusage failed
    meter.sample(0, read);
    fake.cpu = 3.0;
    EXPECT_FALSE(meter.sample(2 * second, read).contains("cpuPercent")) << "no earlier CPU time";
    fake.cpu = 2.0;
    EXPECT_FALSE(meter.sample(4 * second, read).contains("cpuPercent")) << "CPU time went back";
    fake.cpu.reset();
    // Losing the CPU time drops only the share; the resident size is still reported.
    EXPECT_EQ(meter.sample(6 * second, read), json({{"residentBytes", 4096.0}}));
}

TEST(ProcessUsageReadings, ResidentSizeAgreesWithTheKernel) {
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(statm, 0);
    const auto resident = residentBytesFrom(statm);
    ::close(statm);
    ASSERT_TRUE(resident);
    std::ifstream status("/proc/self/status");
    std::string line;
    double kernelKiB = 0;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) kernelKiB = std::stod(line.substr(6));
    // VmRSS is given in KiB, hence the division by 1024. The two files are read at different
    // moments and memory use can move in between, so 5 percent of difference is accepted.
    EXPECT_NEAR(*resident / 1024, kernelKiB, kernelKiB * 0.05);
    EXPECT_FALSE(residentBytesFrom(-1));
}

// Counts the calling thread alone, so inside the spin lambda the time of the waiting test thread
// is left out.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The thread spins for a second of its own CPU time (or 8 s of a busy machine's wall time).
// The meter's window lies inside the test's, so its share is at least the thread's CPU time
// over the test's wall time; on a machine with a core to spare that is above 50 %.
TEST(ProcessUsageSampler, ABusyThreadShowsInTheShare) {
    ProcessUsageSampler sampler;
    // Waits for the callback and returns its values, so that the polls can be written one after
    // the other.
    const auto poll = [&] {
        std::promise<json> answer;
        sampler.values([&](json values) { answer.set_value(std::move(values)); });
        return answer.get_future().get();
    };
    const auto start = std::chrono::steady_clock::now();
    // The first poll has no share to give, but it sets the point from which the second one
    // measures.
    EXPECT_FALSE(poll().contains("cpuPercent"));
    double spun = 0;
    std::thread spin([&] {
        const double from = threadSeconds();
        while (threadSeconds() - from < 1.0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
        }
        spun = threadSeconds() - from;
    });
    // Joined before spun is read, so the thread's write to it is complete.
    spin.join();
    // A poll within a second of the last one would repeat the first sample, which has no share.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1100));
    const auto busy = poll();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(busy.contains("cpuPercent"));
    const double share = busy["cpuPercent"].get<double>();
    // A margin of 2 percent is left for measuring. For example, 1 s spun in 1.25 s of wall time
    // asks for at least 78.4 percent.
    EXPECT_GE(share, spun / wall * 100 * 0.98);
    if (spun / wall > 0.6) {
        EXPECT_GT(share, 50.0);
    }
    EXPECT_GT(busy["residentBytes"].get<double>(), 0.0);
}

} // namespace
} // namespace gwpp::testing
