#pragma once
// The 28 audit rules: what the scan looks for in one line of source or prose.

#include <memory>
#include <re2/re2.h>
#include <re2/set.h>
#include <string_view>
#include <vector>

namespace gwpp::security_audit {

// The file that holds the rule table; the scan never reports a file of this name.
inline constexpr std::string_view own_source_file_name = "audit_rules.cpp";

struct AuditRule {
    std::string_view severity;
    std::string_view category;
    std::string_view title;
    std::string_view fix;
    bool code_only = true;                   // not applied to ".md" and ".txt" files
    std::unique_ptr<const re2::RE2> pattern; // matched against one line
    // The same pattern run over a whole text, multi-line and never matching a line break, so
    // each match lies within one line: finds the lines worth testing without a call per line.
    std::unique_ptr<const re2::RE2> locator;
};

// Compiled once per scanned source and shared read-only by every worker.
struct AuditRules {
    std::vector<AuditRule> rules; // table order
    // All locators at once: a text none of them matches has no findings.
    std::unique_ptr<re2::RE2::Set> any_rule;
};

// Stops the engine with "valid audit rule regex" should a pattern not compile.
AuditRules audit_rules();

} // namespace gwpp::security_audit
