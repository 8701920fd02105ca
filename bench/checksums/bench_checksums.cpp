// One file checksum through the bridge's dataHashFile action, as a page asks it: dispatcher,
// the open panel (scripted to answer FILE), the checksum queue, the reply on the main queue.
// Prints the seconds it took, the peak memory over the idle process and the hex digest.
// Usage: bench_checksums FILE md5|sha256|sha512

#include "platform/headless/headless_application.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The resident set now and at its peak, in KiB, from /proc.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE md5|sha256|sha512\n", argv[0]);
        return 2;
    }
    using namespace gwpp;
    headless::HeadlessApplication platform;
    headless::MemoryDefaults defaults;
    auto app = std::make_shared<App>(platform, defaults, "/nowhere/session.json");
    auto editor = app->makeEditorWindow("BENCH", nlohmann::json::object());
    auto& web = static_cast<headless::HeadlessWebView&>(*editor->web);
    platform.scriptedPanels.openAnswers = {{argv[1]}};

    const long idle = statusKiB("VmRSS");
    const auto started = std::chrono::steady_clock::now();
    auto answer = web.post({{"action", "dataHashFile"}, {"algorithm", argv[2]}});
    app->checksumIO.sync([] {});
    platform.queue.runPending();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!answer->value || !answer->value->is_object()) {
        std::fprintf(stderr, "failed: %s\n", answer->error.value_or("no answer").c_str());
        return 1;
    }
    std::printf("%.3f %ld %s\n", seconds, statusKiB("VmHWM") - idle,
                (*answer->value)["hash"].get<std::string>().c_str());
    return 0;
}
