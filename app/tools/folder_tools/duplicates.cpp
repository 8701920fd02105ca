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

// Up to this many files that agree in size and sample are compared without hashing.
constexpr std::size_t direct_compare_limit = 5;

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
        // The reference stays open for the pass; its checks before and after each
        // comparison are those of opening it anew for each.
        auto opened = openScanned(root, reference.path, reference.stamp.revision());
        const auto holds = [&] {
            return opened && !confirmUnchanged(root, *opened, reference.path);
        };
        Files cluster{&reference}, rest;
        for (const FolderFile* candidate : candidates) {
            Result<bool> same = opened
                                    ? reader.matchesOpen(*opened, reference, root, *candidate, job)
                                    : Result<bool>(opened.failure());
            if (same && !holds()) same = folderError(FolderToolError::changed, reference.path);
            if (same) {
                (*same ? cluster : rest).push_back(candidate);
            } else if (isFolderError(same.failure(), FolderToolError::cancelled)) {
                return std::nullopt;
            } else if (holds()) {
                ++out.unreadable;
            } else {
                rest.push_back(candidate);
            }
        }
        if (!holds()) {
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
    auto walked = context.arena.execute([&] { return walk(*root, job); });
    if (!walked) return walked.failure();
    context.reached("walked");
    std::int64_t unreadable = std::int64_t(walked->unreadable.size());

    std::map<std::int64_t, Files> bySize;
    for (const auto& [path, file] : walked->files)
        bySize[file.stamp.size].push_back(&file);
    Files toSample;
    std::int64_t sizeBytes = 0;
    for (const auto& [size, files] : bySize) {
        if (files.size() < 2) continue;
        toSample.insert(toSample.end(), files.begin(), files.end());
        sizeBytes += size * std::int64_t(files.size());
    }

    // Files of one size whose ends differ cannot be equal: sampling the ends first spares
    // reading them whole.
    job.beginPhase("hashing", sizeBytes);
    std::vector<std::optional<std::uint64_t>> samples(toSample.size());
    const bool sampled =
        parallelEach(context, toSample.size(), [&](std::size_t i, ContentReader& r) {
            auto sample = r.sampleFile(*root, *toSample[i], job);
            if (sample) samples[i] = *sample;
            return sample || !isFolderError(sample.failure(), FolderToolError::cancelled);
        });
    if (!sampled) return folderError(FolderToolError::cancelled);

    // Small candidate groups go straight to the side-by-side comparison, which reads each
    // file once; larger ones are narrowed by their digests first, so that files differing
    // in the middle are not compared pairwise.
    std::vector<Files> toConfirm;
    std::vector<Files> toHash;
    for (std::size_t i = 0; i < toSample.size();) {
        const std::int64_t size = toSample[i]->stamp.size;
        std::map<std::uint64_t, Files> bySample;
        for (; i < toSample.size() && toSample[i]->stamp.size == size; ++i) {
            if (samples[i])
                bySample[*samples[i]].push_back(toSample[i]);
            else
                ++unreadable;
        }
        for (auto& [sample, files] : bySample) {
            if (files.size() < 2) continue;
            (files.size() <= direct_compare_limit ? toConfirm : toHash).push_back(std::move(files));
        }
    }

    Files hashList;
    std::int64_t hashBytes = 0;
    for (const Files& files : toHash) {
        hashList.insert(hashList.end(), files.begin(), files.end());
        hashBytes += files.front()->stamp.size * std::int64_t(files.size());
    }
    if (!hashList.empty()) job.beginPhase("hashing", hashBytes);
    std::vector<std::optional<std::string>> digests(hashList.size());
    const bool hashed =
        parallelEach(context, hashList.size(), [&](std::size_t i, ContentReader& r) {
            auto digest = r.hashFile(*root, *hashList[i], job);
            if (digest) digests[i] = std::move(*digest);
            return digest || !isFolderError(digest.failure(), FolderToolError::cancelled);
        });
    if (!hashed) return folderError(FolderToolError::cancelled);
    context.reached("hashed");

    // Digest groups per candidate group, in the order hashed.
    std::size_t next = 0;
    for (const Files& files : toHash) {
        std::map<std::string, Files> byDigest;
        for (std::size_t end = next + files.size(); next < end; ++next) {
            if (digests[next])
                byDigest[*digests[next]].push_back(hashList[next]);
            else
                ++unreadable;
        }
        for (auto& [digest, group] : byDigest)
            if (group.size() >= 2) toConfirm.push_back(std::move(group));
    }
    std::int64_t confirmBytes = 0;
    for (const Files& files : toConfirm)
        confirmBytes += 2 * files.front()->stamp.size * std::int64_t(files.size() - 1);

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
