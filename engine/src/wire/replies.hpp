#pragma once
// Every engine reply as its handler fills it; the writers put the keys in this order.
// engine tags carry their fixed value as the initializer, so nobody can forget one.

#include "common/secret.hpp"
#include "wire/requests.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp {

// Durations in whole milliseconds are unsigned 128-bit on the wire.
__extension__ typedef unsigned __int128 u128;

struct LockReply {
    std::string text;
    std::string engine = "vantor-crypto4";
};

struct UnlockReply {
    SecretString text;
    ImageCards image_cards;
    bool has_bundle = false;
    std::string engine = "vantor-crypto4";
};

struct BatchFileResult {
    std::string path;
    bool locked = false;
    ImageCards image_cards; // left out of the reply when empty
};

struct BatchReply {
    std::string folder;
    std::string mode;
    std::uint64_t processed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::string engine = "Vantor Multi-Core (Braid + Zeroize)";
    std::uint64_t threads = 0;
    u128 elapsed_ms = 0;
    std::vector<BatchFileResult> updated_files;
    std::optional<std::string> first_error;
};

struct CsvPageRow {
    std::uint64_t row_index = 0;
    std::vector<std::string> cells;
};

struct CsvPageReply {
    bool structured = false;
    std::string delimiter;
    std::vector<std::string> headers;
    std::uint64_t total_rows = 0;
    std::uint64_t filtered_rows = 0;
    std::uint64_t page = 0;
    std::uint64_t page_size = 0;
    std::uint64_t column_count = 0;
    std::vector<CsvPageRow> rows;
    std::uint64_t elapsed_ms = 0;
    std::uint64_t threads = 0;
    std::string engine = "vantor-csv";
};

struct CsvEditCellReply {
    bool ok = false;
    std::uint64_t elapsed_ms = 0;
    std::string engine = "vantor-csv";
};

struct CsvSmartArrangeReply {
    std::optional<std::string> text;
    bool written_in_place = false;
    std::vector<std::string> headers;
    std::uint64_t rows_arranged = 0;
    std::uint64_t rows_repaired = 0;
    std::uint64_t elapsed_ms = 0;
    std::uint64_t threads = 0;
    std::string engine = "vantor-csv";
};

struct CleanEmailsReply {
    std::string text;
    std::uint64_t total_before = 0;
    std::uint64_t total_after = 0;
    std::uint64_t duplicates_removed = 0;
    std::uint64_t domain_removed = 0;
    u128 elapsed_ms = 0;
};

struct DomainGroup {
    std::string label;
    std::vector<std::string> emails;
};

struct PackDomainsReply {
    std::vector<DomainGroup> groups;
    std::vector<std::string> other;
    std::uint64_t total_emails = 0;
    u128 elapsed_ms = 0;
};

struct ExtractEmailsReply {
    std::vector<std::string_view> emails; // views into the request text
    std::uint64_t total_found = 0;
    u128 elapsed_ms = 0;
};

// Lines that make one text, the separator between each two. They are views (into the request)
// so that a long result is escaped straight into the reply instead of being joined first.
struct JoinedLines {
    JoinedLines() = default;
    JoinedLines(std::string_view text) : lines{text} {}
    JoinedLines(std::vector<std::string_view> pieces, std::string_view between)
        : lines(std::move(pieces)), separator(between) {}

    std::vector<std::string_view> lines;
    std::string_view separator;
    bool plain = false; // no line holds a byte that a JSON string escapes or checks

    std::string joined() const {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text += separator;
            text += lines[i];
        }
        return text;
    }
};

struct LineTransformReply {
    JoinedLines text;
    std::uint64_t lines_before = 0;
    std::uint64_t lines_after = 0;
    u128 elapsed_ms = 0;
};

struct BtcHashReply {
    std::string sha256;
    std::string double_sha256;
    std::string txid_reversed;
    std::string ripemd160;
    std::string hash160;
    std::optional<std::string> hmac_sha512;
    std::optional<std::string> pbkdf2_sha512;
    std::string engine = "vantor-btc";
    u128 elapsed_ms = 0;
};

struct BtcMerkleReply {
    std::string root;
    std::string root_display_txid;
    std::uint64_t leaf_count = 0;
    std::vector<std::vector<std::string>> levels;
    std::string engine = "vantor-btc";
    u128 elapsed_ms = 0;
};

struct AuditCheck {
    std::string id;
    std::string name;
    std::string status;
    std::string detail;
};

struct AuditFinding {
    std::string severity;
    std::string category;
    std::string rule;
    std::string file;
    std::uint64_t line = 0;
    std::string snippet;
    std::string fix;
};

struct AuditBugCluster {
    std::string severity;
    std::string kind;
    std::string component;
    std::string location;
    std::string cause;
    std::string suggestion;
    std::string source;
    std::string pattern;
    std::uint64_t count = 0;
};

// What the audit returns; the frame writes it as the audit reply, lists in this order.
struct AuditReport {
    std::uint8_t score = 0;
    std::string grade;
    std::vector<AuditCheck> checks;
    std::vector<AuditFinding> findings;
    std::vector<AuditBugCluster> bug_clusters;
    std::uint64_t files_scanned = 0;
    std::uint64_t threads = 0;
    u128 elapsed_ms = 0;
};

} // namespace gwpp
