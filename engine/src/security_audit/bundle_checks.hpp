#pragma once
// Checks of the application's bundled web resources: the page's Content-Security-Policy, no
// source maps or leaked source and key files, no raw private keys in scripts and styles.

#include "security_audit/folder_access.hpp"
#include "security_audit/report_types.hpp"

#include <string>
#include <vector>

namespace gwpp::security_audit {

struct BundleFileFlags {
    bool leaked = false;
    bool source_map = false;
    bool private_key = false;
};

// Regular files below the folder (relative paths), links and the skipped folders left out.
std::vector<std::string> collect_bundle_files(const FolderHandle& root);

BundleFileFlags check_bundle_file(const FolderHandle& root, const std::string& relative);

// "bundle-path" alone, or "bundle-csp" (when index.html is readable), "bundle-sourcemaps" and
// "bundle-key-obfuscation", in this order.
std::vector<AuditCheck> bundle_checks(const std::string& folder);

} // namespace gwpp::security_audit
