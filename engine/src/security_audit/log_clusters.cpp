/*
 * Turns raw log lines into a short list of classified events. cluster_runtime_logs merges lines
 * with the same level, source and message start and counts them; classify_bug_cluster then takes
 * one cluster and names its likely cause, from the first matching table row or else as a bug of
 * the application. cluster_less gives the order for the report. The functions share no changing
 * state, only the constant tables.
 */
#include "security_audit/log_clusters.hpp"

#include "security_audit/unicode_text.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace gwpp::security_audit {

namespace {

// Messages that differ only after this many scalars fall into one cluster, so a long varying tail
// does not split an event.
constexpr std::size_t pattern_scalars = 110;
constexpr std::string_view kept_levels[] = {"ipc", "warn", "error"};

// Needles must be written in lower case, as they are searched in lower-cased text. Slots a row
// does not fill stay empty and are skipped by contains_any.
struct ClassRow {
    std::string_view source_needles[1];
    std::string_view message_needles[4];
    std::string_view kind;
    std::string_view component;
    std::string_view location;
    std::string_view cause;
    std::string_view suggestion;
};

// Tested in order on the lower-cased source and pattern; the first row that holds decides.
constexpr ClassRow class_table[] = {
    {{"skyferry"},
     {"no local server is listening", "skyferry"},
     "env",
     "Skyferry",
     "Local Port Check",
     "Target local port is not running or device has no Wi-Fi/internet connection.",
     "Start your local server on that port and verify internet access before going live."},
    {{},
     {"this is a folder"},
     "user",
     "Workspace",
     "File Loader",
     "A folder path was opened as a single file instead of using Open Folder.",
     "Use File → Open Folder… to browse folders in the Explorer."},
    {{"codingpoll"},
     {"process is no longer available"},
     "env",
     "Terminal",
     "Process Monitor",
     "Background process exited right before the final status poll tick (normal on stop/close).",
     "No action required — harmless exit race after stopping a process."},
    {{},
     {"image did not fit"},
     "user",
     "Editor",
     "Image Cards",
     "Pasted image exceeded inline card dimension/storage limits.",
     "Use a smaller image or open the image directly as an Image Viewer tab."},
    {{},
     {"binary data"},
     "user",
     "File Decoder",
     "Binary Guard",
     "Binary file was opened as plain text.",
     "Images open automatically in Image Viewer; other binaries require an external app."},
    {{},
     {"econnrefused", "network", "offline", "timed out"},
     "env",
     "Network",
     "Connectivity Guard",
     "Operation failed because network/Wi-Fi was offline or remote host timed out.",
     "Check Wi-Fi/internet connectivity and retry."},
};

constexpr std::string_view bug_kind = "bug";
constexpr std::string_view bug_component = "App Runtime";
constexpr std::string_view bug_cause =
    "Unexpected runtime error or rejected IPC call captured in this session.";
constexpr std::string_view bug_suggestion =
    "Inspect Live Error & IPC Log details for event context.";

// Compared with the source as logged, so case counts here, unlike in the table search.
constexpr std::string_view bridge_source_prefix = "native:";
constexpr std::string_view code_source_marks[] = {"/", "\\", ".ts", ".js", ".swift", ".py", ".rs"};

// A kind's place in this list is its rank; kinds not listed, such as "user", come after both.
constexpr std::string_view kind_ranks[] = {"bug", "env"};

// The emptiness test is essential: an empty needle is found in every text, and a row with unused
// slots would match every cluster.
bool contains_any(std::string_view text, const std::string_view* needles, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!needles[i].empty() && text.find(needles[i]) != std::string_view::npos) return true;
    return false;
}

// The prefix is tested first, so "native:/x" is "IPC Bridge" although it holds a slash. A source
// with a path or code mark, such as "main.js", is "App Runtime", and a plain "editor" becomes "UI
// Module (editor)".
std::string bug_location(const std::string& source) {
    if (source.starts_with(bridge_source_prefix)) return "IPC Bridge";
    if (contains_any(source, code_source_marks, std::size(code_source_marks))) return "App Runtime";
    return "UI Module (" + source + ")";
}

// Leaves out the count, which is not part of a cluster's identity. The differing factors keep
// equal strings in two fields from cancelling each other in the XOR.
struct ClusterKeyHash {
    std::size_t operator()(const LogCluster& key) const {
        std::hash<std::string> hash;
        return hash(key.level) ^ (hash(key.source) * 31) ^ (hash(key.pattern) * 1'000'003);
    }
};

// Must compare the same three fields that the hash uses, or equal events could land in separate
// clusters.
struct ClusterKeyEqual {
    bool operator()(const LogCluster& a, const LogCluster& b) const {
        return a.level == b.level && a.source == b.source && a.pattern == b.pattern;
    }
};

} // namespace

std::vector<LogCluster> cluster_runtime_logs(const std::vector<RuntimeLogInput>& logs) {
    std::vector<LogCluster> clusters;
    std::unordered_map<LogCluster, std::size_t, ClusterKeyHash, ClusterKeyEqual> index;
    for (const RuntimeLogInput& log : logs) {
        std::string level = ascii_lower(log.level);
        if (std::find(std::begin(kept_levels), std::end(kept_levels), level) ==
            std::end(kept_levels))
            continue;
        // The count starts at 0 because the line that creates a cluster is counted below like any
        // repeat.
        LogCluster key{std::move(level), log.source,
                       std::string(first_scalars(log.message, pattern_scalars)), 0};
        // The map holds a copy of the key and the position the new cluster is about to get;
        // positions stay valid when the vector grows, pointers would not. For lines A, B, A the
        // positions are 0, 1 and 0 again, and A ends with a count of 2.
        auto [at, fresh] = index.try_emplace(key, clusters.size());
        if (fresh) clusters.push_back(std::move(key));
        ++clusters[at->second].count;
    }
    return clusters;
}

BugCluster classify_bug_cluster(const LogCluster& cluster) {
    std::string src = ascii_lower(cluster.source);
    std::string msg = ascii_lower(cluster.pattern);
    BugCluster out;
    const ClassRow* decided = nullptr;
    for (const ClassRow& row : class_table) {
        // A needle in either the source or the message is enough. "Request timed out" from a
        // source "sync" reaches the last row and becomes "env", though its level may be "error".
        if (contains_any(src, row.source_needles, std::size(row.source_needles)) ||
            contains_any(msg, row.message_needles, std::size(row.message_needles))) {
            decided = &row;
            break;
        }
    }
    if (decided) {
        // A known cause is low whatever the level of the line; the level counts only for clusters
        // no row explains.
        out.severity = "low";
        out.kind = decided->kind;
        out.component = decided->component;
        out.location = decided->location;
        out.cause = decided->cause;
        out.suggestion = decided->suggestion;
    } else {
        out.severity = cluster.level == "error" ? "high"
                       : cluster.level == "ipc" ? "medium"
                                                : "low";
        out.kind = bug_kind;
        out.component = bug_component;
        // Takes the source as logged, not the lower-cased copy, since it may be shown in the
        // location.
        out.location = bug_location(cluster.source);
        out.cause = bug_cause;
        out.suggestion = bug_suggestion;
    }
    out.source = cluster.source;
    out.pattern = cluster.pattern;
    out.count = cluster.count;
    return out;
}

// A bug seen once comes before an "env" event seen 50 times, as rank is compared before count.
// Full ties give false both ways, as a sort needs, and keep their earlier order under a stable
// sort.
bool cluster_less(const BugCluster& a, const BugCluster& b) {
    auto rank = [](const std::string& kind) {
        auto at = std::find(std::begin(kind_ranks), std::end(kind_ranks), kind);
        return at - std::begin(kind_ranks);
    };
    auto rank_a = rank(a.kind);
    auto rank_b = rank(b.kind);
    if (rank_a != rank_b) return rank_a < rank_b;
    if (a.count != b.count) return a.count > b.count;
    return a.source.compare(b.source) < 0;
}

} // namespace gwpp::security_audit
