#include "security_audit/folder_scan.hpp"

#include "common/worker_pool.hpp"
#include "security_audit/text_scan.hpp"
#include "security_audit/unicode_text.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tbb/parallel_for.h>

namespace gwpp::security_audit {

namespace {

constexpr std::uint64_t max_scanned_file_bytes = 2'097'152;

constexpr std::string_view skipped_folders[] = {
    "dist",        "venv",        "build",        "tests", "target", "vendor", "assets",
    "__pycache__", "canary-test", "node_modules", ".git",  ".venv",  ".next"};
constexpr std::string_view skipped_suffixes[] = {".min.js", ".d.ts"};
constexpr std::string_view scanned_extensions[] = {
    "ts", "js", "py", "rs", "sh", "tsx", "jsx", "cjs", "mjs", "php", "htm", "zsh", "html", "swift"};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool is_scanned_name(std::string_view name) {
    if (name == own_source_file_name) return false;
    for (std::string_view suffix : skipped_suffixes)
        if (name.ends_with(suffix)) return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return is_one_of(ascii_lower(name.substr(dot + 1)), scanned_extensions);
}

// Findings name files with forward slashes whatever the name holds.
std::string reported_name(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

std::vector<ScanFile> collect_scan_files(const FolderHandle& root) {
    std::vector<ScanFile> files;
    struct Pending {
        std::string path;
        std::string name;
    };
    std::vector<Pending> pending{{"", ""}};
    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        std::optional<FolderHandle> current = root.open_beneath(folder.path);
        if (!current) continue;
        for (FolderEntry& entry : current->entries()) {
            if (entry.kind == EntryKind::link) continue;
            std::string name = lossy_utf8(entry.name);
            if (name.starts_with('.')) continue;
            if (entry.kind == EntryKind::directory) {
                if (!is_one_of(name, skipped_folders))
                    pending.push_back(
                        {join_relative(folder.path, entry.name), join_relative(folder.name, name)});
            } else if (entry.kind == EntryKind::regular && is_scanned_name(name)) {
                std::optional<std::uint64_t> size = current->file_size(entry.name);
                if (size && *size <= max_scanned_file_bytes)
                    files.push_back({join_relative(folder.path, entry.name),
                                     reported_name(join_relative(folder.name, name))});
            }
        }
    }
    return files;
}

std::vector<AuditFinding> scan_file_chunk(const FolderHandle& root, const ScanFile& file,
                                          const AuditRules& rules) {
    std::optional<std::string> text = root.read_file(file.path, max_scanned_file_bytes);
    if (!text || !is_valid_utf8(*text)) return {};
    return scan_text(file.name, *text, rules);
}

FolderScan scan_folder(const std::string& folder) {
    FolderScan scan;
    std::optional<FolderHandle> root = FolderHandle::open_root(folder);
    if (!root) return scan;
    AuditRules rules = audit_rules();
    std::vector<ScanFile> files = collect_scan_files(*root);
    scan.files_scanned = files.size();
    std::vector<std::vector<AuditFinding>> per_file(files.size());
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) {
            per_file[i] = scan_file_chunk(*root, files[i], rules);
        });
    });
    for (std::vector<AuditFinding>& findings : per_file)
        std::move(findings.begin(), findings.end(), std::back_inserter(scan.findings));
    return scan;
}

} // namespace gwpp::security_audit
