// The score and grade, from checks, findings and clusters alone.
#include "security_audit/score.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gwpp::security_audit {
namespace {

std::vector<AuditFinding> findings_of(std::vector<std::string> severities) {
    std::vector<AuditFinding> out;
    for (std::string& severity : severities) {
        AuditFinding f;
        f.severity = std::move(severity);
        out.push_back(f);
    }
    return out;
}

// The values fill AuditCheck by position, so the status has to stay its third member; a reordered
// struct could still compile here and put the status in another field.
AuditCheck check_with(std::string status) {
    return {"id", "name", std::move(status), "detail"};
}

BugCluster cluster_with(std::string kind, std::string severity) {
    BugCluster c;
    c.kind = std::move(kind);
    c.severity = std::move(severity);
    return c;
}

TEST(Score, GradeBoundaries) {
    struct Row {
        int score;
        const char* grade;
    };
    // Each grade appears with its highest and its lowest score, so moving a threshold by one point
    // breaks a row: 88 is still an A, 87 already a B.
    const Row rows[] = {{100, "A+"}, {95, "A+"}, {94, "A"}, {88, "A"}, {87, "B"}, {78, "B"},
                        {77, "C"},   {65, "C"},  {64, "D"}, {50, "D"}, {49, "F"}, {0, "F"}};
    for (const Row& row : rows)
        EXPECT_EQ(grade_of(row.score), row.grade) << row.score;
}

TEST(Score, CostsOfChecksFindingsAndClusters) {
    struct Row {
        const char* name;
        std::vector<AuditCheck> checks;
        std::vector<AuditFinding> findings;
        std::vector<BugCluster> clusters;
        int score;
        const char* grade;
    };
    // The rows fix the costs between them. A warning takes 5, a failure 25, a high bug cluster 5.
    // "all kinds" loses 45, of which 35 are those three, so a high finding costs 10; "critical and
    // high" loses 28, which leaves 18 for a critical. Six criticals would cost 108, and the score
    // stops at 0 instead of going negative. The medium, low and "odd" findings cost 6 together. A
    // medium bug cluster and clusters of kind "env" or "user" leave the score at 100.
    const Row rows[] = {
        {"nothing", {}, {}, {}, 100, "A+"},
        {"passing checks", {check_with("pass"), check_with("pass")}, {}, {}, 100, "A+"},
        {"a warning", {check_with("warn")}, {}, {}, 95, "A+"},
        {"a failure", {check_with("fail")}, {}, {}, 75, "C"},
        {"critical and high", {}, findings_of({"critical", "high"}), {}, 72, "C"},
        {"medium and other", {}, findings_of({"medium", "low", "odd"}), {}, 94, "A"},
        {"six criticals clamp",
         {},
         findings_of({"critical", "critical", "critical", "critical", "critical", "critical"}),
         {},
         0,
         "F"},
        {"high bug cluster", {}, {}, {cluster_with("bug", "high")}, 95, "A+"},
        {"clusters that cost nothing",
         {},
         {},
         {cluster_with("bug", "medium"), cluster_with("env", "high"), cluster_with("user", "low")},
         100,
         "A+"},
        {"all kinds",
         {check_with("warn"), check_with("fail")},
         findings_of({"high"}),
         {cluster_with("bug", "high")},
         55,
         "D"},
    };
    for (const Row& row : rows) {
        AuditScore got = score_and_grade(row.checks, row.findings, row.clusters);
        EXPECT_EQ(got.score, row.score) << row.name;
        EXPECT_EQ(got.grade, row.grade) << row.name;
    }
}

} // namespace
} // namespace gwpp::security_audit
