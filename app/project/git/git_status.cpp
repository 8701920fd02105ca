/*
 * Turns git's status output into JSON rows for the page. findRepositories maps project roots to
 * distinct repositories, opens each one and calls parseStatus, which runs git inside the isolated
 * folder and passes the bytes to parseStatusOutput. There the output is split at NULs, and each
 * record becomes a branch fact, a row with path and kind, or nothing. The string views used on the
 * way point into the output, so it must outlive the parsing. A repository that fails does not stop
 * the others.
 */
#include "project/git/git_status.hpp"

#include "base/app_error.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "project/git/git_paths.hpp"

#include <map>
#include <set>

namespace gwpp::git {

using nlohmann::json;

namespace {

constexpr std::size_t root_limit = 128;
constexpr std::size_t repository_limit = 8;

// The record's text after `fields` space-separated fields; none when it has fewer.
std::optional<std::string_view> afterFields(std::string_view record, int fields) {
    // Only the leading spaces are counted, so spaces in a path stay: "? a b" after one field gives
    // "a b".
    std::size_t at = 0;
    for (int i = 0; i < fields; ++i) {
        const auto space = record.find(' ', at);
        if (space == std::string_view::npos) return std::nullopt;
        at = space + 1;
    }
    return record.substr(at);
}

std::string_view field(std::string_view record, int index) {
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) {
        const auto space = record.find(' ', at);
        if (space == std::string_view::npos) return {};
        at = space + 1;
    }
    // For the last field find gives npos; npos - at is still at least as long as the rest, and
    // substr cuts it to the end.
    return record.substr(at, record.find(' ', at) - at);
}

std::vector<std::string_view> splitRecords(std::string_view bytes) {
    std::vector<std::string_view> records;
    std::size_t start = 0;
    while (true) {
        const auto end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            records.push_back(bytes.substr(start));
            return records;
        }
        records.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

json parseStatusOutput(std::string_view output, bool cut, const std::string& root) {
    bool truncated = false;
    if (cut) {
        // What follows the last NUL may be half a record and is dropped: "a\0b\0par" becomes
        // "a\0b".
        const auto last = output.rfind('\0');
        output = last == std::string_view::npos ? std::string_view() : output.substr(0, last);
        truncated = true;
    }
    const auto records =
        cut && output.empty() ? std::vector<std::string_view>{} : splitRecords(output);
    std::string branch;
    std::string commit;
    json rows = json::array();
    std::map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (rows.size() >= status_row_limit) {
            truncated = true;
            break;
        }
        const std::string_view record = records[i];
        std::optional<std::string_view> oldPath;
        // With -z a type 2 record is followed by its old path as a piece of its own. It is taken
        // before the checks below can skip the record, or the old path would be read as a record
        // in the next round.
        if (!record.empty() && record.front() == '2') {
            // A cut status can end with a rename whose old name was cut off: that row would
            // lack its old name, so it is left out with the rest of the cut.
            if (i + 1 >= records.size()) {
                if (cut) break;
            } else {
                oldPath = records[++i];
            }
        }
        if (record.empty() || !documents::codecs::isValidUtf8(record)) continue;
        if (record.front() == '#') {
            if (record.starts_with("# branch.head "))
                branch = std::string(record.substr(14));
            else if (record.starts_with("# branch.oid "))
                commit = std::string(record.substr(13));
            continue;
        }
        // The number of space-separated fields ahead of the path. A "1" record has its type, two
        // state letters, a submodule field, three modes and two hashes, so 8; a "2" adds the
        // score, 9; a "u" has one more mode and one more hash than a "1", 10.
        int fields = 0;
        switch (record.front()) {
        case '1':
            fields = 8;
            break;
        case '2':
            fields = 9;
            break;
        case 'u':
            fields = 10;
            break;
        case '?':
            fields = 1;
            break;
        default:
            continue;
        }
        const auto relative = afterFields(record, fields);
        if (!relative) continue;
        // A path that isSafeRelativePath refuses, such as one with a ".git" piece, loses its row
        // without an error.
        const auto path = joinPath(root, *relative);
        if (!path) continue;
        std::string kind;
        if (record.front() == '?') {
            kind = "untracked";
        } else if (record.front() == 'u') {
            kind = "conflict";
        } else if (record.front() == '1') {
            // The two letters are the staged and the unstaged state, and D is looked for before A:
            // "AM" is added, "AD" is deleted, ".M" is modified.
            const auto letters = field(record, 1);
            kind = letters.find('D') != std::string_view::npos   ? "deleted"
                   : letters.find('A') != std::string_view::npos ? "added"
                                                                 : "modified";
        } else {
            // Field 8 is the score, such as R100 or C75. A copy leaves its source in place, so it
            // counts as added and gets no previousPath.
            kind = field(record, 8).starts_with("C") ? "added" : "renamed";
        }
        // A file removed from the index but still on disk comes twice, as "1 D." and later as "?".
        // Its one row then turns from deleted to modified; other repeats leave the first row as it
        // was.
        if (const auto seen = positions.find(*path); seen != positions.end()) {
            json& row = rows[seen->second];
            if (kind == "untracked" && row["kind"] == "deleted") row["kind"] = "modified";
            continue;
        }
        json row = {{"path", *path}, {"kind", kind}};
        if (kind == "renamed" && oldPath && documents::codecs::isValidUtf8(*oldPath))
            if (const auto previous = joinPath(root, *oldPath)) row["previousPath"] = *previous;
        // Taken before the push, so the size is the index of the new row.
        positions[*path] = rows.size();
        rows.push_back(std::move(row));
    }
    // Git writes "(initial)" as the oid before the first commit; there is no HEAD version to
    // compare with then.
    const bool empty = commit.empty() || commit == "(initial)";
    if (branch == "(detached)") branch = "Detached HEAD \u00B7 " + commit.substr(0, 7);
    return {{"root", root},
            {"branch", branch},
            {"base", empty ? "empty" : "head"},
            {"changes", std::move(rows)},
            {"truncated", truncated}};
}

json parseStatus(const Runner& runner, const Repository& repository,
                 const std::string& temporaryFolder) {
    RunResult result;
    withIsolatedFolder(repository, temporaryFolder, [&](const auto& environment) {
        // The -c pairs must stand before the word status, so configArguments opens the list.
        std::vector<std::string> arguments = configArguments(repository);
        for (const char* argument :
             {"-c", "status.renameLimit=1000", "status", "--porcelain=v2", "-z", "--branch",
              "--untracked-files=all", "--ignore-submodules=all", "--find-renames"})
            arguments.emplace_back(argument);
        result = runner.run(repository.root, arguments, status_cap, environment);
    });
    // A run stopped at the cap can also have a non-zero status, but its rows are still of use: it
    // goes on as cut and comes out marked truncated.
    if (result.status != 0 && !result.tooLarge)
        throw makeError(result.signalled ? "Git status took too long."
                                         : "Git could not read the repository status.",
                        git_error_domain);
    return parseStatusOutput(result.data, result.tooLarge, repository.root);
}

json findRepositories(const Runner& runner, const std::vector<std::string>& roots,
                      const std::string& temporaryFolder) {
    json statuses = json::array();
    std::vector<std::string> failures;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < roots.size() && i < root_limit; ++i) {
        const auto root = repositoryRoot(roots[i]);
        // The insert both records the root and detects a repeat, so two project roots in one
        // repository give one status.
        if (!root || !seen.insert(*root).second) continue;
        // A ninth distinct repository ends the search. Those that failed count too, since they
        // enter seen before they are read.
        if (seen.size() > repository_limit) break;
        try {
            statuses.push_back(
                parseStatus(runner, Repository::open(runner, *root), temporaryFolder));
        } catch (const std::exception& error) {
            failures.emplace_back(error.what());
        }
    }
    // A failure stays unreported as long as one repository could be read; with none, the first
    // failure stands for the whole call.
    if (statuses.empty() && !failures.empty()) throw makeError(failures.front(), git_error_domain);
    return {{"repositories", std::move(statuses)}};
}

} // namespace gwpp::git
