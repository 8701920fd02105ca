/*
 * Starts from full marks, takes off points for each failed check, finding and severe bug cluster,
 * and turns the rest into a letter. The costs and grade limits are tables, searched by cost_of and
 * grade_of.
 */
#include "security_audit/score.hpp"

#include <algorithm>
#include <string_view>

namespace gwpp::security_audit {

namespace {

constexpr int full_score = 100;

struct Cost {
    std::string_view value;
    int points;
};

// Statuses not listed, such as "pass", cost nothing, whereas a finding of unlisted severity still
// costs one point.
constexpr Cost check_costs[] = {{"fail", 25}, {"warn", 5}};
constexpr Cost finding_costs[] = {{"critical", 18}, {"high", 10}, {"medium", 4}};
constexpr int other_finding_cost = 1;
constexpr int high_bug_cluster_cost = 5;

struct GradeStep {
    int from;
    std::string_view grade;
};

// Must stay in falling order, because the first step reached decides.
constexpr GradeStep grade_steps[] = {{95, "A+"}, {88, "A"}, {78, "B"}, {65, "C"}, {50, "D"}};
constexpr std::string_view lowest_grade = "F";

int cost_of(std::string_view value, const Cost* costs, std::size_t count, int otherwise) {
    for (std::size_t i = 0; i < count; ++i)
        if (costs[i].value == value) return costs[i].points;
    return otherwise;
}

} // namespace

std::string grade_of(int score) {
    for (const GradeStep& step : grade_steps)
        if (score >= step.from) return std::string(step.grade);
    return std::string(lowest_grade);
}

AuditScore score_and_grade(const std::vector<AuditCheck>& checks,
                           const std::vector<AuditFinding>& findings,
                           const std::vector<BugCluster>& clusters) {
    // One failed check and one high finding leave 100 - 25 - 10 = 65, a "C". The wide type leaves
    // room for very many findings.
    long long score = full_score;
    for (const AuditCheck& check : checks)
        score -= cost_of(check.status, check_costs, std::size(check_costs), 0);
    for (const AuditFinding& finding : findings)
        score -=
            cost_of(finding.severity, finding_costs, std::size(finding_costs), other_finding_cost);
    // Clusters with a known cause are never both, so they cost nothing.
    for (const BugCluster& cluster : clusters)
        if (cluster.kind == "bug" && cluster.severity == "high") score -= high_bug_cluster_cost;
    // Limited before narrowing: -20 would otherwise become 236 in eight bits.
    int clamped = static_cast<int>(std::clamp(score, 0LL, static_cast<long long>(full_score)));
    return {static_cast<std::uint8_t>(clamped), grade_of(clamped)};
}

} // namespace gwpp::security_audit
