#include "tools/folder_tools/duplicates.hpp"

#include "tools/folder_tools/folder_walk.hpp"
#include "tools/folder_tools/parallel_each.hpp"
#include "tools/folder_tools/text_order.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

namespace gwpp::folder_tools {
namespace {

using Files = std::vector<const FolderFile*>;

struct Group {
    std::int64_t size;
    std::vector<std::string> paths; // ascending
    std::string firstKey;
};

struct Confirmed {
    std::vector<Group> groups;
    std::int64_t unreadable = 0;
};

// Byte-identical clusters of one digest group, against a rotating reference (the smallest
// path left). A failed comparison blames the candidate only while the reference still holds.
std::optional<Confirmed> confirm(const FolderScanRoot& root, Files files, FolderJob& job,
                                 ContentReader& reader) {
    std::vector<KeyedPath> order;
    std::unordered_map<std::string, const FolderFile*> byPath;
    for (const FolderFile* file : files) {
        order.push_back({textKey(file->path), file->path});
        byPath.emplace(file->path, file);
    }
    std::sort(order.rbegin(), order.rend());
    Files candidates;
    for (const auto& keyed : order)
        candidates.push_back(byPath.at(keyed.path));
    Confirmed out;
    while (!candidates.empty()) {
        const FolderFile& reference = *candidates.back();
        candidates.pop_back();
        if (job.cancelled()) return std::nullopt;
        const std::string revision = reference.stamp.revision();
        Files cluster{&reference}, rest;
        for (const FolderFile* candidate : candidates) {
            const auto same = reader.filesMatch(root, reference, root, *candidate, job);
            if (same) {
                (*same ? cluster : rest).push_back(candidate);
            } else if (isFolderError(same.failure(), FolderToolError::cancelled)) {
                return std::nullopt;
            } else if (!checkScannedFile(root, reference.path, revision)) {
                ++out.unreadable;
            } else {
                rest.push_back(candidate);
            }
        }
        if (checkScannedFile(root, reference.path, revision)) {
            ++out.unreadable;
            rest.insert(rest.end(), cluster.begin() + 1, cluster.end());
        } else if (cluster.size() >= 2) {
            Group group{reference.stamp.size, {}, {}};
            for (const FolderFile* file : cluster)
                group.paths.push_back(file->path);
            sortByText(group.paths);
            group.firstKey = textKey(group.paths.front());
            out.groups.push_back(std::move(group));
        }
        candidates = std::move(rest);
    }
    return out;
}

} // namespace

Result<nlohmann::json> findDuplicates(const std::string& rootPath, const JobContext& context) {
    FolderJob& job = context.job;
    auto root = FolderScanRoot::open(rootPath, true, context.calls);
    if (!root) return root.failure();
    auto walked = walk(*root, job);
    if (!walked) return walked.failure();
    context.reached("walked");
    std::int64_t unreadable = std::int64_t(walked->unreadable.size());

    std::map<std::int64_t, Files> bySize;
    for (const auto& [path, file] : walked->files)
        bySize[file.stamp.size].push_back(&file);
    Files toHash;
    std::int64_t hashBytes = 0;
    for (const auto& [size, files] : bySize) {
        if (files.size() < 2) continue;
        toHash.insert(toHash.end(), files.begin(), files.end());
        hashBytes += size * std::int64_t(files.size());
    }

    job.beginPhase("hashing", hashBytes);
    std::vector<std::optional<std::string>> digests(toHash.size());
    const bool hashed = parallelEach(context, toHash.size(), [&](std::size_t i, ContentReader& r) {
        auto digest = r.hashFile(*root, *toHash[i], job);
        if (digest) digests[i] = std::move(*digest);
        return digest || !isFolderError(digest.failure(), FolderToolError::cancelled);
    });
    if (!hashed) return folderError(FolderToolError::cancelled);
    context.reached("hashed");

    // Digest groups per size, in the order hashed.
    std::vector<Files> toConfirm;
    std::int64_t confirmBytes = 0;
    for (std::size_t i = 0; i < toHash.size();) {
        const std::int64_t size = toHash[i]->stamp.size;
        std::map<std::string, Files> byDigest;
        for (; i < toHash.size() && toHash[i]->stamp.size == size; ++i) {
            if (digests[i])
                byDigest[*digests[i]].push_back(toHash[i]);
            else
                ++unreadable;
        }
        for (auto& [digest, files] : byDigest) {
            if (files.size() < 2) continue;
            confirmBytes += 2 * size * std::int64_t(files.size() - 1);
            toConfirm.push_back(std::move(files));
        }
    }

    job.beginPhase("comparing", confirmBytes);
    std::vector<Confirmed> confirmed(toConfirm.size());
    const bool done = parallelEach(context, toConfirm.size(), [&](std::size_t i, ContentReader& r) {
        auto out = confirm(*root, std::move(toConfirm[i]), job, r);
        if (out) confirmed[i] = std::move(*out);
        return out.has_value();
    });
    if (!done) return folderError(FolderToolError::cancelled);

    std::vector<Group> groups;
    for (auto& part : confirmed) {
        unreadable += part.unreadable;
        for (auto& group : part.groups)
            groups.push_back(std::move(group));
    }
    if (auto cancelled = job.check()) return *cancelled;
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.size != b.size) return a.size > b.size;
        if (a.firstKey != b.firstKey) return a.firstKey < b.firstKey;
        return a.paths.front() < b.paths.front();
    });
    nlohmann::json list = nlohmann::json::array();
    for (const auto& group : groups)
        list.push_back({{"size", group.size}, {"paths", group.paths}});
    return nlohmann::json{{"root", root->path()},
                          {"files", walked->files.size()},
                          {"unreadable", unreadable},
                          {"skipped", walked->skipped},
                          {"groups", std::move(list)}};
}

} // namespace gwpp::folder_tools
