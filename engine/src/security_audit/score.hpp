#pragma once
// The audit's score from 0 to 100 and its letter grade, from what the audit found.

#include "security_audit/report_types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace gwpp::security_audit {

struct AuditScore {
    std::uint8_t score = 0;
    std::string grade;
};

AuditScore score_and_grade(const std::vector<AuditCheck>& checks,
                           const std::vector<AuditFinding>& findings,
                           const std::vector<BugCluster>& clusters);

// "A+" from 95, "A" from 88, "B" from 78, "C" from 65, "D" from 50, else "F".
std::string grade_of(int score);

} // namespace gwpp::security_audit
