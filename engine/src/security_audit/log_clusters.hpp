#pragma once
// The session's runtime log lines, counted once per distinct event and classified.

#include "security_audit/report_types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace gwpp::security_audit {

struct LogCluster {
    std::string level; // "ipc", "warn" or "error"
    std::string source;
    std::string pattern; // the first 110 characters of the message
    std::uint64_t count = 0;
};

// Lines of other levels are dropped; clusters come in the order their keys first appear.
std::vector<LogCluster> cluster_runtime_logs(const std::vector<RuntimeLogInput>& logs);

BugCluster classify_bug_cluster(const LogCluster& cluster);

// Kind (bug, env, other), then the larger count, then source as bytes.
bool cluster_less(const BugCluster& a, const BugCluster& b);

} // namespace gwpp::security_audit
