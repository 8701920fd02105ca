#pragma once
// The request and report values of the audit, as the engine frame reads and writes them.

#include "wire/replies.hpp"
#include "wire/requests.hpp"

namespace gwpp::security_audit {

using BugCluster = AuditBugCluster;

} // namespace gwpp::security_audit
