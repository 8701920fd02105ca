#include "tools/folder_tools/duplicates.hpp"

#include "tools/folder_tools/folder_walk.hpp"
#include "tools/folder_tools/parallel_each.hpp"
#include "tools/folder_tools/text_order.hpp"

#include <algorithm>
#include <map>
#include <optional>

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
std::optional<Confirmed> confirm(const FolderScanRoot& root, const Files& files, FolderJob& job,
                                 ContentReader& reader) {
    struct Candidate {
        KeyedPath order;
        const FolderFile* file;
    };
    std::vector<Candidate> candidates;
    for (const FolderFile* file : files) {
        std::string path = file->path();
        candidates.push_back({{textKey(path), std::move(path)}, file});
    }
    // Descending, so that the smallest path is taken from the back.
    const auto descending = [](const Candidate& a, const Candidate& b) {
        return b.order < a.order;
    };
    std::sort(candidates.begin(), candidates.end(), descending);
    Confirmed out;
    while (!candidates.empty()) {
        Candidate reference = std::move(candidates.back());
        candidates.pop_back();
        const std::string& referencePath = reference.order.path;
        if (job.cancelled()) return std::nullopt;
        // The reference stays open for the pass; its checks before and after each
        // comparison are those of opening it anew for each.
        auto opened = openScanned(root, referencePath, reference.file->stamp.revision());
        const auto holds = [&] {
            return opened && !confirmUnchanged(root, *opened, referencePath);
        };
        std::vector<Candidate> cluster, rest;
        for (Candidate& candidate : candidates) {
            Result<bool> same =
                opened ? reader.matchesOpen(*opened, *reference.file, referencePath, root,
                                            *candidate.file, candidate.order.path, job)
                       : Result<bool>(opened.failure());
            if (same && !holds()) same = folderError(FolderToolError::changed, referencePath);
            if (same) {
                (*same ? cluster : rest).push_back(std::move(candidate));
            } else if (isFolderError(same.failure(), FolderToolError::cancelled)) {
                return std::nullopt;
            } else if (holds()) {
                ++out.unreadable;
            } else {
                rest.push_back(std::move(candidate));
            }
        }
        if (!holds()) {
            ++out.unreadable;
            rest.insert(rest.end(), std::make_move_iterator(cluster.begin()),
                        std::make_move_iterator(cluster.end()));
            std::sort(rest.begin(), rest.end(), descending);
        } else if (!cluster.empty()) {
            // The reference comes first and the cluster keeps the candidates' order.
            Group group{reference.file->stamp.size, {}, std::move(reference.order.key)};
            group.paths.reserve(cluster.size() + 1);
            group.paths.push_back(std::move(reference.order.path));
            for (auto it = cluster.rbegin(); it != cluster.rend(); ++it)
                group.paths.push_back(std::move(it->order.path));
            out.groups.push_back(std::move(group));
        }
        candidates = std::move(rest);
    }
    return out;
}

struct Found {
    std::vector<Group> groups;
    std::size_t files = 0;
    std::int64_t unreadable = 0;
    std::int64_t skipped = 0;
};

// The confirmed groups, unsorted. The walk's records and every list of candidates are gone
// when it returns: only the groups' paths are left for the reply.
Result<Found> findGroups(const FolderScanRoot& root, const JobContext& context) {
    FolderJob& job = context.job;
    auto walked = context.arena.execute([&] { return walk(root, job); });
    if (!walked) return walked.failure();
    context.reached("walked");
    Found found;
    found.files = walked->files.size();
    found.skipped = walked->skipped;
    found.unreadable = std::int64_t(walked->unreadable.size());

    // The files that share their size with another, by size.
    Files toSample;
    toSample.reserve(walked->files.size());
    for (const FolderFile& file : walked->files)
        toSample.push_back(&file);
    std::sort(toSample.begin(), toSample.end(), [](const FolderFile* a, const FolderFile* b) {
        return a->stamp.size < b->stamp.size;
    });
    std::int64_t sizeBytes = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < toSample.size();) {
        std::size_t end = i + 1;
        while (end < toSample.size() && toSample[end]->stamp.size == toSample[i]->stamp.size)
            ++end;
        if (end - i >= 2) {
            sizeBytes += toSample[i]->stamp.size * std::int64_t(end - i);
            for (; i < end; ++i)
                toSample[kept++] = toSample[i];
        }
        i = end;
    }
    toSample.resize(kept);

    // Files of one size whose ends differ cannot be equal: sampling the ends first spares
    // reading them whole.
    job.beginPhase("hashing", sizeBytes);
    std::vector<std::optional<std::uint64_t>> samples(toSample.size());
    const bool sampled =
        parallelEach(context, toSample.size(), [&](std::size_t i, ContentReader& r) {
            auto sample = r.sampleFile(root, *toSample[i], job);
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
                ++found.unreadable;
        }
        for (auto& [sample, files] : bySample) {
            if (files.size() < 2) continue;
            (files.size() <= direct_compare_limit ? toConfirm : toHash).push_back(std::move(files));
        }
    }
    Files().swap(toSample);
    std::vector<std::optional<std::uint64_t>>().swap(samples);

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
            auto digest = r.hashFile(root, *hashList[i], job);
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
                ++found.unreadable;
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
        auto out = confirm(root, toConfirm[i], job, r);
        if (out) confirmed[i] = std::move(*out);
        return out.has_value();
    });
    if (!done) return folderError(FolderToolError::cancelled);
    for (auto& part : confirmed) {
        found.unreadable += part.unreadable;
        for (auto& group : part.groups)
            found.groups.push_back(std::move(group));
    }
    return found;
}

} // namespace

Result<nlohmann::json> findDuplicates(const std::string& rootPath, const JobContext& context) {
    auto root = FolderScanRoot::open(rootPath, true, context.calls);
    if (!root) return root.failure();
    auto found = findGroups(*root, context);
    if (!found) return found.failure();
    if (auto cancelled = context.job.check()) return *cancelled;
    std::vector<Group>& groups = found->groups;
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.size != b.size) return a.size > b.size;
        if (a.firstKey != b.firstKey) return a.firstKey < b.firstKey;
        return a.paths.front() < b.paths.front();
    });
    // The paths move into the reply, and each group goes as soon as it is written.
    nlohmann::json list = nlohmann::json::array();
    list.get_ref<nlohmann::json::array_t&>().reserve(groups.size());
    for (Group& group : groups) {
        nlohmann::json paths = nlohmann::json::array();
        paths.get_ref<nlohmann::json::array_t&>().reserve(group.paths.size());
        for (std::string& path : group.paths)
            paths.push_back(std::move(path));
        nlohmann::json entry = nlohmann::json::object();
        entry["size"] = group.size;
        entry["paths"] = std::move(paths);
        list.push_back(std::move(entry));
        group = Group{};
    }
    std::vector<Group>().swap(groups);
    return nlohmann::json{{"root", root->path()},
                          {"files", found->files},
                          {"unreadable", found->unreadable},
                          {"skipped", found->skipped},
                          {"groups", std::move(list)}};
}

} // namespace gwpp::folder_tools
