/*
 * Reports recovery events on standard error and appends them, with a time stamp, to a log file.
 */
#include "shell/lifecycle/recovery_log.hpp"

#include "base/private_file.hpp"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace gwpp {

std::string recoveryLogLine(double secondsSince1970, const std::string& message) {
    char time[64];
    // For 1.5 seconds and the message "x" the line is "1.500 x" and a line break.
    std::snprintf(time, sizeof time, "%.3f ", secondsSince1970);
    return time + message + "\n";
}

void logRenderRecovery(const std::string& folder, const std::string& message) {
    std::fprintf(stderr, "[render-recovery] %s\n", message.c_str());
    base::makePrivateFolder(folder);
    const auto now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string line = recoveryLogLine(now, message);
    // Appended in one write, created with the default permissions when missing.
    const int file = ::open((folder + "/" + recovery_log_name).c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // The event has already gone to standard error, so only the file's copy is lost.
    if (file < 0) return;
    // The result is deliberately ignored: a failed write is not retried.
    [[maybe_unused]] const auto written = ::write(file, line.data(), line.size());
    ::close(file);
}

} // namespace gwpp
