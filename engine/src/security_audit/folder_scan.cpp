/*
 * Walks a project folder and runs the text rules over its source files, with folders and files as
 * work items of one parallel loop. A folder item is listed by list_scan_folder, which feeds its
 * subfolders and accepted files back as new items; a file item goes through scan_file_chunk.
 * Workers share the root handle and the rules read-only, and collect findings in lists of their
 * own that are joined once the loop has ended.
 */
#include "security_audit/folder_scan.hpp"

#include "common/worker_pool.hpp"
#include "security_audit/text_scan.hpp"
#include "security_audit/unicode_text.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for_each.h>

namespace gwpp::security_audit {

namespace {

// Applied at listing time and again when reading; a file of exactly this size is still scanned.
constexpr std::uint64_t max_scanned_file_bytes = 2'097'152;

// Compared with the whole name at any depth and with case: "build" is skipped, "Build" is entered.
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

// The suffixes are tested before the extension, because "types.d.ts" would otherwise pass as "ts".
// The extension is lower-cased first, so "App.TS" is scanned. Names without a dot, or with just a
// leading one, have no extension here.
bool is_scanned_name(std::string_view name) {
    if (name == own_source_file_name) return false;
    for (std::string_view suffix : skipped_suffixes)
        if (name.ends_with(suffix)) return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return is_one_of(ascii_lower(name.substr(dot + 1)), scanned_extensions);
}

// Findings name files without leading separators and with forward slashes, whatever the
// names hold.
std::string reported_name(std::string name) {
    // A backslash is an ordinary character in a Linux file name, so a file named "a\b.js" is
    // reported as "a/b.js". Only the reported name changes; opening uses the raw path.
    name.erase(0, name.find_first_not_of("/\\"));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// One folder's entries: subfolders to enter and files to scan.
void list_scan_folder(const FolderHandle& root, const ScanFile& folder,
                      std::vector<ScanFile>& folders, std::vector<ScanFile>& files) {
    // Opened afresh from the root by its path, so a work item needs no handle of its parent. A
    // folder that has vanished or become a link since it was listed is passed over.
    std::optional<FolderHandle> current = root.open_beneath(folder.path);
    if (!current) return;
    for (FolderEntry& entry : current->entries()) {
        if (entry.kind == EntryKind::link) continue;
        // Tests and reports use the readable text, while paths are joined from the raw bytes; a
        // name that is not valid UTF-8 could not be opened by its converted form.
        std::string name = lossy_utf8(entry.name);
        if (name.starts_with('.')) continue;
        if (entry.kind == EntryKind::directory) {
            if (!is_one_of(name, skipped_folders))
                folders.push_back(
                    {join_relative(folder.path, entry.name), join_relative(folder.name, name)});
        } else if (entry.kind == EntryKind::regular && is_scanned_name(name)) {
            // A file whose size cannot be read is left out and not counted.
            std::optional<std::uint64_t> size = current->file_size(entry.name);
            if (size && *size <= max_scanned_file_bytes)
                files.push_back({join_relative(folder.path, entry.name),
                                 reported_name(join_relative(folder.name, name))});
        }
    }
}

} // namespace

std::vector<AuditFinding> scan_file_chunk(const FolderHandle& root, const ScanFile& file,
                                          const AuditRules& rules) {
    // The limit is given again because the file may have grown since it was listed.
    std::optional<std::string> text = root.read_file(file.path, max_scanned_file_bytes);
    if (!text || !is_valid_utf8(*text)) return {};
    return scan_text(file.name, *text, rules);
}

FolderScan scan_folder(const std::string& folder) {
    FolderScan scan;
    std::optional<FolderHandle> root = FolderHandle::open_root(folder);
    if (!root) return scan;
    // Built once before the loop; the workers only read it.
    AuditRules rules = audit_rules();

    // Folders are listed and files scanned as they are found, all on the pool. The order in
    // which files are found cannot show: each file's findings stay together, and the report
    // sorts them by severity, file and line.
    struct Work {
        ScanFile item;
        bool is_folder;
    };
    std::atomic<std::uint64_t> files_found{0};
    // One list per thread, so adding findings needs no lock.
    tbb::enumerable_thread_specific<std::vector<AuditFinding>> found;
    in_worker_pool([&] {
        // An empty path stands for the root itself, and names joined to it get no leading slash.
        std::vector<Work> start{{{"", ""}, true}};
        tbb::parallel_for_each(start, [&](const Work& work, tbb::feeder<Work>& feeder) {
            if (!work.is_folder) {
                std::vector<AuditFinding> own = scan_file_chunk(*root, work.item, rules);
                // The file's findings are complete before they are appended in one go, which keeps
                // them next to each other in the thread's list.
                std::vector<AuditFinding>& local = found.local();
                std::move(own.begin(), own.end(), std::back_inserter(local));
                return;
            }
            std::vector<ScanFile> folders, files;
            list_scan_folder(*root, work.item, folders, files);
            // Counts files accepted at listing, so one that later proves unreadable or not UTF-8
            // is still included. Several folders are listed at once, hence the atomic.
            files_found += files.size();
            for (ScanFile& next : folders)
                feeder.add({std::move(next), true});
            for (ScanFile& file : files)
                feeder.add({std::move(file), false});
        });
    });
    scan.files_scanned = files_found;
    for (std::vector<AuditFinding>& local : found)
        std::move(local.begin(), local.end(), std::back_inserter(scan.findings));
    return scan;
}

} // namespace gwpp::security_audit
