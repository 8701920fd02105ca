#pragma once
// The rule scan of a project folder: which files are scanned, and their findings.

#include "security_audit/audit_rules.hpp"
#include "security_audit/folder_access.hpp"
#include "security_audit/report_types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace gwpp::security_audit {

struct ScanFile {
    std::string path; // raw relative path, for opening
    std::string name; // the same as text, as findings report it
};

// Findings of one file; none when it cannot be read or is not UTF-8.
std::vector<AuditFinding> scan_file_chunk(const FolderHandle& root, const ScanFile& file,
                                          const AuditRules& rules);

struct FolderScan {
    std::vector<AuditFinding> findings; // each file's findings together, files in no set order
    std::uint64_t files_scanned = 0;
};

// Scans the source files below the folder on the worker pool: no links, no hidden names, no
// skipped folders, only the scanned extensions and at most 2 MiB. A folder that cannot be
// opened has no files.
FolderScan scan_folder(const std::string& folder);

} // namespace gwpp::security_audit
