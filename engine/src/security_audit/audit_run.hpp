#pragma once
// The audit run with the locked-file engine given, so tests need not pay its key derivations.

#include "security_audit/report_types.hpp"
#include "security_audit/self_test.hpp"

namespace gwpp::security_audit {

AuditReport run_audit_with(const AuditRequest& request, const LockedFileEngine& engine);

} // namespace gwpp::security_audit
