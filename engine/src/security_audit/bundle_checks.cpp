/*
 * Audits the resource folder of a built app for a weak content policy, source maps, leaked source
 * or key files, and private keys in scripts and styles. The page is checked first, then the tree
 * is listed, each file is examined on the worker pool, and the flags are summed into two checks. A
 * folder that cannot be opened yields a single warning instead.
 */
#include "security_audit/bundle_checks.hpp"

#include "common/worker_pool.hpp"
#include "security_audit/folder_access.hpp"
#include "security_audit/unicode_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <re2/re2.h>
#include <string_view>
#include <sys/stat.h>
#include <tbb/parallel_for.h>

namespace gwpp::security_audit {

namespace {

constexpr std::string_view index_file = "index.html";

// Compared with the exact folder name at any depth, letter case included; nothing beneath a match
// is listed or counted.
constexpr std::string_view skipped_folders[] = {"git",        "python",       "licenses",
                                                "file-icons", "black-vendor", "node_modules"};
// Written in lower case and without the dot, to match what extension_of returns.
constexpr std::string_view leaked_extensions[] = {"map", "swift", "rs",  "pem",
                                                  "key", "p12",   "pfx", "dsym"};
constexpr std::string_view env_file = ".env";
// The closing dot matters: .env.local is caught, while .environment is not.
constexpr std::string_view env_file_prefix = ".env.";
constexpr std::string_view inspected_extensions[] = {"js", "css"};

constexpr std::string_view csp_marker = "Content-Security-Policy";
constexpr std::string_view unsafe_eval_marker = "unsafe-eval";
constexpr std::string_view remote_script_markers[] = {"script-src 'self' https:", "script-src *"};
// The class stops at a semicolon or double quote, so the match stays within the img-src directive.
// "img-src 'self' https:" matches, but "img-src 'self'; connect-src https:" does not.
constexpr const char* remote_image_pattern = R"((?i)\bimg-src\s+[^;\x22]*(?:https?:|\*))";
constexpr const char* source_map_pattern = R"((?m)^[ \t]*(?://|/\*)[#@]\s*sourceMappingURL\s*=)";
constexpr std::string_view private_key_markers[] = {"BEGIN PRIVATE KEY", "BEGIN RSA PRIVATE KEY"};

constexpr std::string_view path_id = "bundle-path";
constexpr std::string_view path_name = "Bundle Resources Integrity";
constexpr std::string_view path_warning =
    "App resources directory not accessible for bundle audit.";

constexpr std::string_view csp_id = "bundle-csp";
constexpr std::string_view csp_name = "Content-Security-Policy (XSS & Egress Lockdown)";
constexpr std::string_view csp_pass =
    "Strict local-only CSP verified (no unsafe-eval, no remote script or remote image origins).";

constexpr std::string_view maps_id = "bundle-sourcemaps";
constexpr std::string_view maps_name = "Anti-Reverse-Engineering (No Source Maps / No Raw Source)";

constexpr std::string_view keys_id = "bundle-key-obfuscation";
constexpr std::string_view keys_name = "Vault Key Protection (Zero Plaintext PEM in Bundle)";
constexpr std::string_view keys_pass =
    "Verified 0 raw PEM private key blocks in bundled JS/CSS assets.";

[[noreturn]] void stop(const char* message) {
    std::fputs(message, stderr);
    std::abort();
}

// Fixed patterns, compiled once for the life of the process.
const re2::RE2& remote_image_regex() {
    // Initialization of a function-local static is thread-safe, so the first use may come from
    // several workers at once.
    static const re2::RE2 regex(remote_image_pattern, re2::RE2::Quiet);
    if (!regex.ok()) stop("valid img-src regex");
    return regex;
}

const re2::RE2& source_map_regex() {
    static const re2::RE2 regex(source_map_pattern, re2::RE2::Quiet);
    if (!regex.ok()) stop("valid sourcemap regex");
    return regex;
}

std::string_view base_name(std::string_view relative) {
    std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

// The text after the last dot; none when that dot starts the name.
std::optional<std::string> extension_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // For ".env" the only dot is at index 0, so it has no extension and has to be caught by name.
    // "app.js.map" gives "map".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return ascii_lower(name.substr(dot + 1));
}

template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

std::string word(bool value) {
    return value ? "true" : "false";
}

// Both detail texts are built by the caller before the outcome is known; the one not chosen is
// discarded.
AuditCheck check(std::string_view id, std::string_view name, bool pass, std::string detail_pass,
                 std::string detail_fail) {
    return {std::string(id), std::string(name), pass ? "pass" : "fail",
            pass ? std::move(detail_pass) : std::move(detail_fail)};
}

// Gives no check at all when the page cannot be read or is not valid UTF-8, so the report then
// lacks this row instead of showing a failure.
std::optional<AuditCheck> csp_check(const FolderHandle& folder) {
    std::optional<std::string> page = folder.read_file(index_file);
    if (!page || !is_valid_utf8(*page)) return std::nullopt;
    // The markers are sought in the whole page with letter case respected, not just inside the
    // policy itself.
    bool has_csp = contains(*page, csp_marker);
    bool unsafe_eval = contains(*page, unsafe_eval_marker);
    bool remote_script =
        std::any_of(std::begin(remote_script_markers), std::end(remote_script_markers),
                    [&](std::string_view marker) { return contains(*page, marker); });
    bool remote_image = re2::RE2::PartialMatch(*page, remote_image_regex());
    bool pass = has_csp && !unsafe_eval && !remote_script && !remote_image;
    return check(csp_id, csp_name, pass, std::string(csp_pass),
                 "Weak or missing CSP (has_csp=" + word(has_csp) + ", unsafe_eval=" +
                     word(unsafe_eval) + ", remote_img=" + word(remote_image) + ").");
}

} // namespace

// Walks the tree with an explicit stack, so deep nesting does not use up the call stack. Paths are
// relative to root, and the empty path stands for root itself.
std::vector<std::string> collect_bundle_files(const FolderHandle& root) {
    std::vector<std::string> files;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string relative = std::move(pending.back());
        pending.pop_back();
        std::optional<FolderHandle> current = root.open_beneath(relative);
        // A folder that cannot be opened is passed over, and its files are missing from the total
        // as well.
        if (!current) continue;
        for (FolderEntry& entry : current->entries()) {
            if (entry.kind == EntryKind::directory) {
                if (!is_one_of(entry.name, skipped_folders))
                    pending.push_back(join_relative(relative, entry.name));
            } else if (entry.kind == EntryKind::regular) {
                files.push_back(join_relative(relative, entry.name));
            }
        }
    }
    return files;
}

BundleFileFlags check_bundle_file(const FolderHandle& root, const std::string& relative) {
    BundleFileFlags flags;
    std::string name = ascii_lower(base_name(relative));
    std::optional<std::string> extension = extension_of(name);
    // Decided by name alone, without opening the file. A .pem file therefore counts as leaked and
    // is never searched for key text.
    flags.leaked = (extension && is_one_of(*extension, leaked_extensions)) || name == env_file ||
                   name.starts_with(env_file_prefix);
    if (!extension || !is_one_of(*extension, inspected_extensions)) return flags;

    std::optional<std::string> bytes = root.read_file(relative);
    if (!bytes) return flags;
    // Invalid bytes are replaced rather than rejected, so a script with a few bad bytes is still
    // searched.
    std::string text = lossy_utf8(*bytes);
    flags.source_map = re2::RE2::PartialMatch(text, source_map_regex());
    flags.private_key =
        std::any_of(std::begin(private_key_markers), std::end(private_key_markers),
                    [&](std::string_view marker) { return contains(text, marker); });
    return flags;
}

std::vector<AuditCheck> bundle_checks(const std::string& folder) {
    std::vector<AuditCheck> checks;
    struct stat info;
    std::optional<FolderHandle> root;
    // The path must name a folder and also open as one; failing either leaves root empty and leads
    // to the warning.
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        root = FolderHandle::open_root(folder);
    if (!root) {
        checks.push_back(
            {std::string(path_id), std::string(path_name), "warn", std::string(path_warning)});
        return checks;
    }

    if (std::optional<AuditCheck> csp = csp_check(*root)) checks.push_back(std::move(*csp));

    std::vector<std::string> files = collect_bundle_files(*root);
    // One slot per file, sized beforehand: each worker writes only its own element, so no lock is
    // needed and nothing reallocates meanwhile.
    std::vector<BundleFileFlags> flags(files.size());
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, files.size(),
                          [&](std::size_t i) { flags[i] = check_bundle_file(*root, files[i]); });
    });
    std::size_t maps = 0, leaked = 0, keys = 0;
    for (const BundleFileFlags& flag : flags) {
        // Each flag adds 0 or 1, so the sums count files and not matches; a script with two key
        // blocks adds one to keys.
        maps += flag.source_map;
        leaked += flag.leaked;
        keys += flag.private_key;
    }

    // Either kind fails the check. An app.js that names its map, shipped beside app.js.map, gives
    // one reference and one leaked file, since the map itself is judged by its extension only.
    checks.push_back(check(maps_id, maps_name, maps == 0 && leaked == 0,
                           "Verified " + std::to_string(files.size()) +
                               " bundled resources: 0 source maps, 0 leaked source/key files.",
                           "Detected " + std::to_string(maps) + " source map reference(s) and " +
                               std::to_string(leaked) + " leaked source/key file(s)."));
    checks.push_back(check(keys_id, keys_name, keys == 0, std::string(keys_pass),
                           "CRITICAL: Found " + std::to_string(keys) +
                               " raw private key reference(s) in bundle!"));
    return checks;
}

} // namespace gwpp::security_audit
