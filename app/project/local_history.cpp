/*
 * Keeps document versions as JSON files and decides when one is written and which ones go. A
 * recording passes the lock, spacing and same-text checks, then makes the folder, waits for a
 * running save, writes the file and prunes. The last hash and time of a key live in memory only,
 * so a new object neither spaces its first recording nor compares it with the disk. Listing sorts
 * by the time inside the JSON, pruning by the files' modification times.
 */
#include "project/local_history.hpp"

#include "base/app_error.hpp"
#include "base/atomic_file_writer.hpp"
#include "base/digest.hpp"
#include "base/file_reading.hpp"
#include "base/private_file.hpp"
#include "base/text_trim.hpp"
#include "base/xdg_folders.hpp"
#include "bridge/documents/json_text.hpp"
#include "bridge/documents/locked_text.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <uuid/uuid.h>
#include <vector>

namespace gwpp::project {

namespace {

constexpr std::string_view snapshot_extension = ".json";
// A save that takes longer than this does not keep the history waiting.
constexpr std::chrono::milliseconds saves_first_limit{10000};

[[noreturn]] void throwSystem(int error) {
    throw AppError(std::strerror(error), "POSIX", error);
}

std::string newSnapshotId() {
    uuid_t id;
    uuid_generate_random(id);
    // A UUID takes 36 characters, plus the closing NUL.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

// A file named just ".json" does not count; "a.json" does.
bool isSnapshotName(const std::string& name) {
    return name.size() > snapshot_extension.size() && name.ends_with(snapshot_extension);
}

// dated stays false when the entry's status could not be read, for example because it vanished
// during the listing.
struct FolderEntry {
    std::string name;
    struct timespec modified {};
    bool dated = false;
};

// The folder's entries in listing order; throws the system's error.
std::vector<FolderEntry> listFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throwSystem(errno);
    std::vector<FolderEntry> entries;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared again after each entry because fstatat may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry row{name};
        struct stat status {};
        if (::fstatat(::dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            row.modified = status.st_mtim;
            row.dated = true;
        }
        entries.push_back(std::move(row));
        errno = 0;
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throwSystem(error);
    return entries;
}

// Orders newest first: 10 s 5 ns comes before 10 s 3 ns. Equal times, and two undated entries,
// compare as equal, so the stable sort leaves them in listing order.
bool newer(const FolderEntry& a, const FolderEntry& b) {
    // An entry without a date counts as the distant past.
    if (a.dated != b.dated) return a.dated;
    if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
    return a.modified.tv_nsec > b.modified.tv_nsec;
}

// Never recorded: the text, trimmed, begins with the locked-file BEGIN line.
bool lockedForHistory(std::string_view text) {
    // Trimming first means blank lines ahead of the marker do not hide it.
    return base::trimWhitespaceAndNewlines(text).starts_with(documents::locked_begin_line);
}

} // namespace

// Spacing uses the steady clock, so setting the system time neither blocks nor hurries a snapshot.
HistoryClock HistoryClock::system() {
    return {[] {
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            },
            [] {
                return std::chrono::duration<double>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
            }};
}

LocalHistory::LocalHistory(std::string folder, std::string privateRoot, HistoryClock clock)
    : folder_(std::move(folder)), privateRoot_(std::move(privateRoot)), clock_(std::move(clock)) {}

LocalHistory LocalHistory::inSupportFolder() {
    const std::string support = base::supportFolder();
    return LocalHistory(support + "/" + history_folder_name, support);
}

// The digest gives a name of 64 hex digits without slashes, whatever the key contains.
std::string LocalHistory::keyFolder(const std::string& key) const {
    return folder_ + "/" + base::hexDigestOf(base::DigestKind::sha256, key);
}

void LocalHistory::makeKeyFolder(const std::string& key) const {
    makeStoreFolder(keyFolder(key));
}

// Folders above the private root get the system's default mode and are never changed; the
// private root and everything below it is owner-only, set again on every use.
void LocalHistory::makeStoreFolder(const std::string& folder) const {
    std::error_code error;
    const std::filesystem::path root(privateRoot_);
    std::filesystem::create_directories(root.parent_path(), error);
    if (error) throwSystem(error.value());
    std::filesystem::path current = root;
    // The folder must be the private root or lie below it. With root /s and folder /s/History/ab
    // this yields "History/ab", and the chain becomes /s, /s/History, /s/History/ab.
    const std::string below = folder.size() > privateRoot_.size()
                                  ? folder.substr(privateRoot_.size() + 1)
                                  : std::string();
    std::vector<std::filesystem::path> chain{current};
    for (const auto& part : std::filesystem::path(below))
        chain.push_back(current /= part);
    for (const auto& step : chain) {
        // An existing entry is accepted here, so the stat below must check that it is a folder.
        // The umask can narrow mkdir's mode, and an old folder may have another one; the chmod
        // covers both.
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) throwSystem(errno);
        struct stat status {};
        if (::stat(step.c_str(), &status) != 0) throwSystem(errno);
        if (!S_ISDIR(status.st_mode)) throwSystem(ENOTDIR);
        ::chmod(step.c_str(), 0700); // may fail; the folder is still usable
    }
}

void LocalHistory::record(const std::string& key, const std::string& name, const std::string& text,
                          bool force) {
    // force lifts only the spacing; locked text and text equal to the last snapshot are still
    // skipped.
    if (lockedForHistory(text)) return;
    const auto last = last_.find(key);
    const double now = clock_.monotonic();
    // With the last snapshot at 100.0, an unforced one at 114.9 is dropped and one at 115.0 goes
    // on.
    if (!force && last != last_.end() && now - last->second.monotonic < history_spacing_seconds)
        return;
    const std::string hash = base::hexDigestOf(base::DigestKind::sha256, text);
    // Only the last text is compared, so recording A, B, A writes three files.
    if (last != last_.end() && last->second.hash == hash) return;

    const std::string folder = keyFolder(key);
    makeStoreFolder(folder);
    const std::string id = newSnapshotId();
    const nlohmann::json snapshot = {
        {"id", id}, {"name", name}, {"text", text}, {"time", clock_.wall()}, {"hash", hash}};
    auto bytes = documents::jsonText(snapshot);
    if (!bytes) throw makeError(bytes.error());
    savesFirst_.waitForSaves(saves_first_limit);
    if (auto failure = base::writePrivateFile(folder + "/" + id + ".json", *bytes);
        !failure.empty())
        throw makeError(failure);
    // Set after the write, so a failed one does not start the spacing, and before pruning, so a
    // failure there does not make the snapshot count as missing.
    last_[key] = {hash, now};
    prune(folder);
}

void LocalHistory::prune(const std::string& keyFolder) const {
    auto entries = listFolder(keyFolder);
    // Files with other names are neither counted nor deleted.
    std::erase_if(entries, [](const FolderEntry& entry) { return !isSnapshotName(entry.name); });
    if (entries.size() <= snapshots_per_key) return;
    std::stable_sort(entries.begin(), entries.end(), newer);
    // With 103 snapshots, positions 100 to 102 are removed, the three oldest.
    for (std::size_t i = snapshots_per_key; i < entries.size(); ++i)
        if (::unlink((keyFolder + "/" + entries[i].name).c_str()) != 0) throwSystem(errno);
}

nlohmann::json LocalHistory::list(const std::string& key) const {
    const std::string folder = keyFolder(key);
    struct stat status {};
    // No folder means no history yet. Other stat errors go on to listFolder, which throws if it
    // cannot open the folder.
    if (::stat(folder.c_str(), &status) != 0 && errno == ENOENT) return nlohmann::json::array();
    std::vector<nlohmann::json> snapshots;
    for (const auto& entry : listFolder(folder)) {
        if (!isSnapshotName(entry.name)) continue;
        auto contents = base::readRegularFile(folder + "/" + entry.name);
        if (!contents) {
            const Failure& failure = contents.failure();
            throw AppError(failure.message, failure.domain, failure.code);
        }
        auto parsed = nlohmann::json::parse(contents->bytes, nullptr, false);
        if (parsed.is_discarded())
            throw makeError("The history file " + entry.name + " is damaged.");
        // Valid JSON that is not an object is left out without failing the list.
        if (parsed.is_object()) snapshots.push_back(std::move(parsed));
    }
    // A missing or non-numeric time counts as 0, which puts the snapshot after all those with a
    // positive time.
    const auto time = [](const nlohmann::json& snapshot) {
        const auto found = snapshot.find("time");
        return found != snapshot.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    std::stable_sort(
        snapshots.begin(), snapshots.end(),
        [&](const nlohmann::json& a, const nlohmann::json& b) { return time(a) > time(b); });
    return snapshots;
}

// An empty hash equals no digest, while the time stays. With the last snapshot at 100 and a forget
// at 105, an unforced recording at 110 is still dropped, but a forced one of the same text is
// written.
void LocalHistory::forget(const std::string& key) {
    // The same text may be kept again at once, but an automatic snapshot (of a change the
    // session had not saved yet) keeps its spacing: clearing brings no old text back.
    if (const auto last = last_.find(key); last != last_.end()) last->second.hash.clear();
    std::error_code ignored;
    std::filesystem::remove_all(keyFolder(key), ignored);
}

// The old files stay where they are, and last_ is not carried over. Nothing is pruned here, so the
// new folder can hold more than 100 snapshots until its next recording.
void LocalHistory::carryOver(const std::string& oldKey, const std::string& newKey) {
    if (oldKey == newKey) return;
    const std::string from = keyFolder(oldKey);
    struct stat status {};
    // Checked before the new folder is made, so a key without history leaves no empty folder
    // behind.
    if (::stat(from.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
    const std::string to = keyFolder(newKey);
    makeStoreFolder(to);
    for (const auto& entry : listFolder(from)) {
        const std::string target = to + "/" + entry.name;
        struct stat present {};
        // A name already present is skipped, so a repeated call goes on where a failed one
        // stopped. lstat also counts a link whose target is gone.
        if (::lstat(target.c_str(), &present) == 0) continue;
        auto contents = base::readRegularFile(from + "/" + entry.name);
        if (!contents) {
            const Failure& failure = contents.failure();
            throw AppError(failure.message, failure.domain, failure.code);
        }
        base::WriteOptions options;
        // Keeps the permission bits and drops the file type.
        options.mode = contents->status.st_mode & 07777;
        options.followSymlink = false;
        options.exclusive = true;
        auto written = base::writeFileAtomically(target, contents->bytes, options);
        if (!written) {
            const Failure& failure = written.failure();
            throw AppError(failure.message, failure.domain, failure.code);
        }
        // Pruning goes by modification time, so the copy keeps the original's.
        const struct timespec times[2] = {contents->status.st_atim, contents->status.st_mtim};
        ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

} // namespace gwpp::project
