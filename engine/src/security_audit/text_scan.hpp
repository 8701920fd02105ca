#pragma once
// One text scanned line by line with the audit rules, and the order of the report's findings.

#include "security_audit/audit_rules.hpp"
#include "security_audit/report_types.hpp"

#include <string_view>
#include <vector>

namespace gwpp::security_audit {

// Findings in line order, and within a line in rule order.
std::vector<AuditFinding> scan_text(std::string_view file_name, std::string_view text,
                                    const AuditRules& rules);

// Severity (critical, high, medium, other), then file as bytes, then line.
bool finding_less(const AuditFinding& a, const AuditFinding& b);

} // namespace gwpp::security_audit
