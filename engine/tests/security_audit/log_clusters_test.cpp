// Runtime-log clusters: keys and counts, classification, order.
#include "security_audit/log_clusters.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gwpp::security_audit {
namespace {

// Three steps are tested separately: grouping raw log entries into clusters, classifying one
// cluster as a bug report, and the comparison that orders the reports. The classification and
// order tests build their input by hand, so a fault in grouping does not spread to them. A cluster
// is written as level, source, pattern and count, and the classification must carry the last three
// through unchanged.
TEST(LogClusters, SameLevelSourceAndFirst110CharactersFormOneCluster) {
    // Exactly the length of a pattern: `head + "one"` and `head + "two"` first differ at character
    // 111, so both cut down to `head` and join the entry that is `head` alone.
    std::string head(110, 'x');
    // Of the seven entries, info and debug are dropped. The other five give three clusters with
    // counts 3, 1 and 1, expected in the order in which they first appear here.
    std::vector<RuntimeLogInput> logs = {
        {"Error", "Toolbar", head + "one"}, {"ERROR", "Toolbar", head + "two"},
        {"error", "Toolbar", head},         {"info", "Toolbar", "dropped"},
        {"debug", "Toolbar", "dropped"},    {"WARN", "Toolbar", "kept"},
        {"error", "toolbar", head}, // the source keeps its case
    };
    std::vector<LogCluster> clusters = cluster_runtime_logs(logs);
    ASSERT_EQ(clusters.size(), 3u);
    // The level is reported in lower case, whatever the spelling of the first entry.
    EXPECT_EQ(clusters[0].level, "error");
    EXPECT_EQ(clusters[0].source, "Toolbar");
    EXPECT_EQ(clusters[0].pattern, head);
    EXPECT_EQ(clusters[0].count, 3u);
    EXPECT_EQ(clusters[1].level, "warn");
    EXPECT_EQ(clusters[1].pattern, "kept");
    EXPECT_EQ(clusters[2].source, "toolbar");
}

TEST(LogClusters, PatternCountsCharactersNotBytes) {
    std::string message;
    for (int i = 0; i < 115; ++i)
        message += "ü";
    std::vector<LogCluster> clusters = cluster_runtime_logs({{"warn", "s", message}});
    ASSERT_EQ(clusters.size(), 1u);
    // `ü` takes two bytes in UTF-8, so the 115 characters are 230 bytes and the first 110 are 220.
    // A cut by bytes would keep only 55 characters.
    EXPECT_EQ(clusters[0].pattern, message.substr(0, 220));
}

TEST(LogClusters, Classification) {
    struct Row {
        const char* name;
        LogCluster cluster;
        const char* severity;
        const char* kind;
        const char* component;
        const char* location;
    };
    // Several rows fix which rule wins or how strictly it matches. "this is a folder; timed out"
    // must count as a folder message, not a timeout. The `native:` prefix is case-sensitive, so
    // `Native:readFile` falls through to the UI module. For kind "bug" the severity follows the
    // level: error is high, ipc medium, warn low. A source such as `src/app/main` or `editor.js`
    // gives the plain location "App Runtime", while other names, even an empty one, are put in "UI
    // Module (...)".
    const Row rows[] = {
        {"skyferry source",
         {"error", "SkyFerry agent", "boom", 1},
         "low",
         "env",
         "Skyferry",
         "Local Port Check"},
        {"listening",
         {"error", "x", "No local server is listening on 3000", 1},
         "low",
         "env",
         "Skyferry",
         "Local Port Check"},
        {"folder",
         {"error", "x", "This is a folder", 1},
         "low",
         "user",
         "Workspace",
         "File Loader"},
        {"folder before timeout",
         {"error", "x", "this is a folder; timed out", 1},
         "low",
         "user",
         "Workspace",
         "File Loader"},
        {"codingPoll",
         {"error", "codingPoll", "gone", 1},
         "low",
         "env",
         "Terminal",
         "Process Monitor"},
        {"image", {"warn", "x", "Image did not fit", 1}, "low", "user", "Editor", "Image Cards"},
        {"binary",
         {"error", "x", "binary data refused", 1},
         "low",
         "user",
         "File Decoder",
         "Binary Guard"},
        {"network warning",
         {"warn", "x", "Network down", 1},
         "low",
         "env",
         "Network",
         "Connectivity Guard"},
        {"econnrefused",
         {"error", "x", "ECONNREFUSED 127.0.0.1", 1},
         "low",
         "env",
         "Network",
         "Connectivity Guard"},
        {"bridge error",
         {"error", "native:readFile", "bad", 1},
         "high",
         "bug",
         "App Runtime",
         "IPC Bridge"},
        {"bridge ipc",
         {"ipc", "native:readFile", "bad", 1},
         "medium",
         "bug",
         "App Runtime",
         "IPC Bridge"},
        {"capital Native",
         {"error", "Native:readFile", "bad", 1},
         "high",
         "bug",
         "App Runtime",
         "UI Module (Native:readFile)"},
        {"ui module",
         {"error", "Toolbar", "bad", 1},
         "high",
         "bug",
         "App Runtime",
         "UI Module (Toolbar)"},
        {"path source",
         {"warn", "src/app/main", "bad", 1},
         "low",
         "bug",
         "App Runtime",
         "App Runtime"},
        {"script source",
         {"error", "editor.js", "bad", 1},
         "high",
         "bug",
         "App Runtime",
         "App Runtime"},
        {"empty source", {"error", "", "", 1}, "high", "bug", "App Runtime", "UI Module ()"},
    };
    for (const Row& row : rows) {
        BugCluster got = classify_bug_cluster(row.cluster);
        // The row's name is printed on failure, since the line number is the same for the whole
        // table.
        EXPECT_EQ(got.severity, row.severity) << row.name;
        EXPECT_EQ(got.kind, row.kind) << row.name;
        EXPECT_EQ(got.component, row.component) << row.name;
        EXPECT_EQ(got.location, row.location) << row.name;
        EXPECT_EQ(got.source, row.cluster.source) << row.name;
        EXPECT_EQ(got.pattern, row.cluster.pattern) << row.name;
        EXPECT_EQ(got.count, row.cluster.count) << row.name;
    }
    // The table has no columns for cause and suggestion, so their exact wording is checked here on
    // two examples.
    BugCluster bug = classify_bug_cluster({"error", "Toolbar", "bad", 2});
    EXPECT_EQ(bug.cause, "Unexpected runtime error or rejected IPC call captured in this session.");
    EXPECT_EQ(bug.suggestion, "Inspect Live Error & IPC Log details for event context.");
    BugCluster folder = classify_bug_cluster({"error", "x", "this is a folder", 1});
    EXPECT_EQ(folder.suggestion, "Use File → Open Folder… to browse folders in the Explorer.");
}

TEST(LogClusters, OrderIsKindThenMoreFrequentThenSource) {
    // Sets just the three fields that decide the order; the rest keep their defaults.
    auto cluster = [](std::string kind, std::uint64_t count, std::string source) {
        BugCluster c;
        c.kind = std::move(kind);
        c.count = count;
        c.source = std::move(source);
        return c;
    };
    // No two entries agree in kind, count and source together, so exactly one order is right.
    std::vector<BugCluster> clusters = {
        cluster("user", 9, "u"), cluster("env", 1, "e"),  cluster("bug", 1, "b"),
        cluster("env", 5, "e"),  cluster("bug", 3, "zz"), cluster("bug", 3, "z"),
        cluster("odd", 7, "o"),  cluster("bug", 3, "a"),
    };
    std::stable_sort(clusters.begin(), clusters.end(), cluster_less);
    std::vector<std::string> order;
    for (const BugCluster& c : clusters)
        order.push_back(c.kind + std::to_string(c.count) + c.source);
    // Kind outranks count: `env1e` comes before `user9u` despite 1 against 9. Within "bug", the
    // threes precede the one and are sorted by source: a, z, zz. A kind outside bug, env and user,
    // here "odd", goes last even with count 7.
    EXPECT_EQ(order, (std::vector<std::string>{"bug3a", "bug3z", "bug3zz", "bug1b", "env5e",
                                               "env1e", "user9u", "odd7o"}));
}

} // namespace
} // namespace gwpp::security_audit
