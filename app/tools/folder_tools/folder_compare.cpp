/*
 * Compares two folder trees by walking both at once, sorting each file list in one shared order
 * and merging the lists, so that a path on one side becomes an added or removed entry and a path
 * on both becomes a pair. The pairs then go to the workers for a content check, and the results
 * end up in one sorted JSON list. Sorted lists and pairs are pointers into the two walk results,
 * which have to stay alive and unchanged until the end. Reading one pair's texts is a separate
 * path that opens both roots again.
 */
#include "tools/folder_tools/folder_compare.hpp"

#include "bridge/documents/document_encoding.hpp"
#include "tools/folder_tools/folder_walk.hpp"
#include "tools/folder_tools/parallel_each.hpp"
#include "tools/folder_tools/text_order.hpp"

#include <algorithm>
#include <oneapi/tbb/parallel_invoke.h>
#include <optional>

namespace gwpp::folder_tools {
namespace {

// Carries its sort key beside the finished entry, so the final sort has no need to build keys or
// look into the JSON.
struct Change {
    KeyedPath order;
    nlohmann::json entry;
};

// At most this many pairs of one folder go to one worker at a time.
constexpr std::size_t folder_run_limit = 64;

// Starts as unreadable, so a pair counts as compared only once a worker has written its result.
struct PairOutcome {
    enum { unchanged, changed, unreadable } kind = unreadable;
};

// The limit applies to the encoded bytes and is tested before the buffer is allocated; a file of
// exactly 8,388,608 bytes still passes. A cancel is noticed between chunks, and an empty file goes
// straight to decoding.
Result<std::string> readLimited(int fd, std::int64_t size, const std::string& path,
                                FolderJob& job) {
    if (size > inline_text_limit) return folderError(FolderToolError::tooLarge, path);
    std::string bytes(std::size_t(std::max<std::int64_t>(size, 0)), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        if (auto cancelled = job.check()) return *cancelled;
        const std::size_t count = std::min(bytes.size() - done, chunk_bytes);
        if (auto failed = readChunk(fd, count, path, bytes.data() + done)) return *failed;
        done += count;
    }
    auto decoded = documents::decode(bytes, std::nullopt, std::nullopt);
    if (!decoded) return folderError(FolderToolError::unsupportedText, path);
    return std::move(decoded->text);
}

// Opens the root anew for each read, since a request brings only path text and no handle from an
// earlier comparison.
Result<std::string> readSide(const std::string& rootPath, const std::string& path,
                             const std::string& revision, const JobContext& context) {
    auto root = FolderScanRoot::open(rootPath, false, context.calls);
    if (!root) return root.failure();
    return withScanned<std::string>(*root, path, revision, [&](int fd, std::int64_t size) {
        return readLimited(fd, size, path, context.job);
    });
}

// Folder path first, then name: any one order serves, as long as both sides use it.
int compareOrder(const FolderFile& a, const FolderFile& b) {
    // Equal pointers mean the same folder text and save a string comparison. Different pointers
    // prove nothing, as the two walks can hold equal text in separate strings, so the text then
    // decides.
    if (a.folder != b.folder)
        if (const int folders = a.folder->compare(*b.folder); folders != 0) return folders;
    return a.name.compare(b.name);
}

// Sorts pointers rather than the files themselves; they stay valid only while the walk's file list
// is neither moved from nor resized.
std::vector<const FolderFile*> inOrder(const WalkResult& walked) {
    std::vector<const FolderFile*> files;
    files.reserve(walked.files.size());
    for (const FolderFile& file : walked.files)
        files.push_back(&file);
    std::sort(files.begin(), files.end(),
              [](const FolderFile* a, const FolderFile* b) { return compareOrder(*a, *b) < 0; });
    return files;
}

} // namespace

// Builds the path up piece by piece and looks up each prefix: "a/b/c" tests "a", "a/b" and
// "a/b/c". Repeated slashes collapse, so "a//b" is looked up as "a/b".
bool isUnderUnreadable(const std::string& path, const std::unordered_set<std::string>& unreadable) {
    if (unreadable.empty()) return false;
    std::string prefix;
    std::size_t start = 0;
    while (start < path.size()) {
        // The minimum turns "no more slashes" into the end of the path, so the last piece is
        // tested too.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            if (!prefix.empty()) prefix += '/';
            prefix.append(path, start, slash - start);
            if (unreadable.contains(prefix)) return true;
        }
        start = slash + 1;
    }
    return false;
}

Result<nlohmann::json> compareFolders(const std::string& leftPath, const std::string& rightPath,
                                      const JobContext& context) {
    FolderJob& job = context.job;
    auto left = FolderScanRoot::open(leftPath, true, context.calls);
    if (!left) return left.failure();
    auto right = FolderScanRoot::open(rightPath, true, context.calls);
    if (!right) return right.failure();
    // Both roots were opened with links resolved, so two spellings of one folder, or a link to it,
    // compare equal here.
    if (left->path() == right->path())
        return Failure{same_folders_message, folder_compare_domain, 1};
    // Both sides are walked at once; the left side's error is the one reported.
    std::optional<Result<WalkResult>> leftWalked, rightWalked;
    // Running inside the job's arena keeps both walks on its threads. The invoke returns after
    // both tasks have ended, so both optionals are filled below.
    context.arena.execute([&] {
        tbb::parallel_invoke([&] { leftWalked.emplace(walk(*left, job)); },
                             [&] { rightWalked.emplace(walk(*right, job)); });
    });
    auto& leftWalk = *leftWalked;
    if (!leftWalk) return leftWalk.failure();
    auto& rightWalk = *rightWalked;
    if (!rightWalk) return rightWalk.failure();
    context.reached("walked");

    // Both sides in one order, walked together: a path on one side only is removed or added.
    const std::vector<const FolderFile*> leftFiles = inOrder(*leftWalk);
    const std::vector<const FolderFile*> rightFiles = inOrder(*rightWalk);
    std::vector<std::pair<const FolderFile*, const FolderFile*>> pairs;
    std::vector<Change> changes;
    std::int64_t compareBytes = 0;
    // A file on one side only, unless the other side could not read a folder above it.
    const auto onlyOn = [&](const FolderFile& file, const WalkResult& other, const char* kind,
                            const char* sizeKey) {
        std::string path = file.path();
        // Absence can't be told from a failed read here, so the file gets no entry; the folder
        // itself is already in the unreadable count.
        if (isUnderUnreadable(path, other.unreadable)) return;
        changes.push_back(
            {{textKey(path), path}, {{"path", path}, {"kind", kind}, {sizeKey, file.stamp.size}}});
    };
    for (std::size_t l = 0, r = 0; l < leftFiles.size() || r < rightFiles.size();) {
        if ((l + r) % 4096 == 0)
            if (auto cancelled = job.check()) return *cancelled;
        // A used-up side is tested first, so neither index is read past its end, and the rest of
        // the other side drains as removed or added. With a, b on the left and b, c on the right,
        // a is removed, b becomes a pair and c is added.
        const int order = l == leftFiles.size()    ? 1
                          : r == rightFiles.size() ? -1
                                                   : compareOrder(*leftFiles[l], *rightFiles[r]);
        if (order == 0) {
            const FolderFile& a = *leftFiles[l++];
            const FolderFile& b = *rightFiles[r++];
            pairs.emplace_back(&a, &b);
            // Only pairs of equal size with differing stamps add to the progress total, counted
            // for both sides: two files of 1,000 bytes add 2,000.
            if (a.stamp.size == b.stamp.size && !(a.stamp == b.stamp))
                compareBytes += 2 * a.stamp.size;
        } else if (order < 0) {
            onlyOn(*leftFiles[l++], *rightWalk, "removed", "leftSize");
        } else {
            onlyOn(*rightFiles[r++], *leftWalk, "added", "rightSize");
        }
    }

    // The pairs go in runs of one folder, each run opening its two folders once: opening and
    // closing are what eight workers contend for.
    std::vector<std::size_t> runs;
    // Records where each run starts. With 150 pairs in one folder and 10 in the next, the starts
    // are 0, 64, 128 and 150.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (runs.empty() || pairs[i].first->folder != pairs[i - 1].first->folder ||
            i - runs.back() == folder_run_limit)
            runs.push_back(i);
    // The closing bound lets run k span runs[k] to runs[k + 1]. Without pairs it is the sole
    // element, which makes zero runs.
    runs.push_back(pairs.size());
    job.beginPhase("comparing", compareBytes);
    // One slot per pair, sized up front: runs don't overlap, so workers write without a lock.
    std::vector<PairOutcome> outcomes(pairs.size());
    const bool done = parallelEach(context, runs.size() - 1, [&](std::size_t k, ContentReader& r) {
        // The first pair's folders serve the whole run, because paired files have the same folder
        // text on both sides.
        const base::FileHandle leftFolder = left->openFolder(*pairs[runs[k]].first->folder);
        const base::FileHandle rightFolder = right->openFolder(*pairs[runs[k]].second->folder);
        for (std::size_t i = runs[k]; i < runs[k + 1]; ++i) {
            const auto same = r.filesMatch({*left, leftFolder.fd()}, *pairs[i].first,
                                           {*right, rightFolder.fd()}, *pairs[i].second, job);
            // Only a cancel gives up the job; another failure leaves the slot at unreadable and
            // the run goes on.
            if (same)
                outcomes[i].kind = *same ? PairOutcome::unchanged : PairOutcome::changed;
            else if (isFolderError(same.failure(), FolderToolError::cancelled))
                return false;
        }
        return true;
    });
    if (!done) return folderError(FolderToolError::cancelled);

    std::int64_t unchanged = 0;
    // Starts with the unreadable paths of both walks, so one that failed on both sides counts
    // twice; a failed pair adds one.
    std::int64_t unreadable =
        std::int64_t(leftWalk->unreadable.size() + rightWalk->unreadable.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        if (outcomes[i].kind == PairOutcome::unchanged) {
            ++unchanged;
        } else if (outcomes[i].kind == PairOutcome::unreadable) {
            ++unreadable;
        } else {
            std::string path = a->path();
            changes.push_back({{textKey(path), path},
                               {{"path", path},
                                {"kind", "changed"},
                                {"leftSize", a->stamp.size},
                                {"rightSize", b->stamp.size},
                                {"leftRevision", a->stamp.revision()},
                                {"rightRevision", b->stamp.revision()}}});
        }
    }
    // Changed pairs were appended after the added and removed files, so this sort is what puts all
    // three kinds in one order.
    std::sort(changes.begin(), changes.end(),
              [](const Change& x, const Change& y) { return x.order < y.order; });
    // A cancel that arrives during the merge of results or the sort still ends in the cancelled
    // error.
    if (auto cancelled = job.check()) return *cancelled;
    nlohmann::json list = nlohmann::json::array();
    for (auto& change : changes)
        list.push_back(std::move(change.entry));
    return nlohmann::json{{"left", left->path()},
                          {"right", right->path()},
                          {"unchanged", unchanged},
                          {"unreadable", unreadable},
                          {"skipped", leftWalk->skipped + rightWalk->skipped},
                          {"changes", std::move(list)}};
}

// A failure on either side drops the whole answer, so the caller gets both texts or neither.
Result<nlohmann::json> readPair(const FilePair& pair, const JobContext& context) {
    auto leftText = readSide(pair.left, pair.path, pair.leftRevision, context);
    if (!leftText) return leftText.failure();
    auto rightText = readSide(pair.right, pair.path, pair.rightRevision, context);
    if (!rightText) return rightText.failure();
    return nlohmann::json{{"leftText", std::move(*leftText)}, {"rightText", std::move(*rightText)}};
}

} // namespace gwpp::folder_tools
