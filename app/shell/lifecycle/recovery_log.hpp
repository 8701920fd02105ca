#pragma once
// The render recovery log: recovery.log beside the session files, one line per event.

#include <string>

namespace gwpp {

inline constexpr const char* recovery_log_name = "recovery.log";

// "%.3f %s\n": seconds since 1970 with three decimals, a space, the message.
std::string recoveryLogLine(double secondsSince1970, const std::string& message);
// Writes the event to the system log and appends it to recovery.log in `folder` (made 0700
// when missing). A line that cannot be written is lost; nothing is reported.
void logRenderRecovery(const std::string& folder, const std::string& message);

} // namespace gwpp
