#pragma once
// The audit as the request frame calls it: the whole request in, the report out. The audit
// itself never fails; the Result lets the command refuse while it is not built yet.

#include "common/result.hpp"
#include "wire/replies.hpp"
#include "wire/requests.hpp"

namespace gwpp::security_audit {

Result<AuditReport> run_audit(const AuditRequest& request);

} // namespace gwpp::security_audit
