/*
 * Runs the whole audit for one request and fills the report. The engine self-test comes first and
 * always runs; bundle checks, folder scan and inline text are added only when the request asks for
 * them. Findings and log clusters are then sorted, and the score is taken last, from the three
 * finished lists.
 */
#include "common/worker_pool.hpp"
#include "security_audit/audit_run.hpp"
#include "security_audit/bundle_checks.hpp"
#include "security_audit/folder_scan.hpp"
#include "security_audit/log_clusters.hpp"
#include "security_audit/score.hpp"
#include "security_audit/security_audit.hpp"
#include "security_audit/text_scan.hpp"
#include "security_audit/unicode_text.hpp"
#include "wire/elapsed_ms.hpp"

#include <algorithm>

namespace gwpp::security_audit {

namespace {

constexpr std::string_view unnamed_document = "current-file";

} // namespace

AuditReport run_audit_with(const AuditRequest& request, const LockedFileEngine& engine) {
    // Taken before any work, so the elapsed time covers the self-test and the scans as well.
    MonotonicTime started = monotonic_now();
    AuditReport report;

    report.checks = self_test(engine);
    if (request.bundle_resources_dir) {
        std::vector<AuditCheck> bundle = bundle_checks(*request.bundle_resources_dir);
        std::move(bundle.begin(), bundle.end(), std::back_inserter(report.checks));
    }

    // A folder name of nothing but white space counts as no folder.
    if (request.scan_dir && !trim_white_space(*request.scan_dir).empty()) {
        FolderScan scan = scan_folder(*request.scan_dir);
        report.findings = std::move(scan.findings);
        report.files_scanned = scan.files_scanned;
    }

    if (request.inline_file_text) {
        AuditRules rules = audit_rules();
        std::string name = request.inline_file_name.value_or(std::string(unnamed_document));
        std::vector<AuditFinding> found = scan_text(name, *request.inline_file_text, rules);
        std::move(found.begin(), found.end(), std::back_inserter(report.findings));
        // The inline text counts as one file, on top of those of the folder scan.
        report.files_scanned += 1;
    }

    // Sorted once after both sources are in. Findings that compare equal keep their order, folder
    // findings before inline ones.
    std::stable_sort(report.findings.begin(), report.findings.end(), finding_less);

    for (const LogCluster& cluster : cluster_runtime_logs(request.runtime_logs))
        report.bug_clusters.push_back(classify_bug_cluster(cluster));
    std::stable_sort(report.bug_clusters.begin(), report.bug_clusters.end(), cluster_less);

    // Must follow the last addition to checks, findings and clusters; the order within each list
    // has no effect on the score.
    AuditScore score = score_and_grade(report.checks, report.findings, report.bug_clusters);
    report.score = score.score;
    report.grade = std::move(score.grade);
    report.threads = worker_pool_size();
    report.elapsed_ms = elapsed_ms_since(started);
    return report;
}

// The audit never fails: every problem is a check, a missing finding or an absent check.
Result<AuditReport> run_audit(const AuditRequest& request) {
    return run_audit_with(request, built_in_locked_file_engine());
}

} // namespace gwpp::security_audit
