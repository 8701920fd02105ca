#pragma once
// Signalling a started child together with everything it started: its process group, the
// child itself, and every process left in its session (background jobs in their own groups).

#include <sys/types.h>

namespace gwpp::coding {

// Failures (processes already gone) are ignored. The pid must be a child not yet waited for.
void signalSession(pid_t leader, int signal);

} // namespace gwpp::coding
