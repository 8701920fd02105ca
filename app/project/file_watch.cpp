/*
 * Turns folder events and a repeating tick into delayed calls of one callback. The file list is
 * reduced to a configuration of roots, targets and folder identities; when that differs from the
 * current one, the event stream is rebuilt. A relevant event starts a short timer, whose end posts
 * the callback to the main queue. Watcher state belongs to the watcher's own queue, while the
 * shared Delivery, under its lock, lets that queue cancel a call already posted. The revision
 * number does the same for batches from a replaced stream.
 */
#include "project/file_watch.hpp"

#include "base/standard_path.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "platform/inotify_file_events.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace gwpp {

namespace {

constexpr double check_delay_seconds = 0.1;
constexpr double fallback_seconds = 1.0;
// Dropped or coalesced events, a replaced root, a mount or unmount: look again.
constexpr std::uint32_t look_again_flags = 0xe7;

// "/a/b.txt" gives "/a" and "/a.txt" gives "/"; the root is its own parent, so a climbing loop
// must test for it.
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Device and inode reveal a folder replaced by another of the same name, which the path alone
// would not show.
std::string folderIdentity(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return "missing";
    // The device keeps all its bits: narrowed, two devices could pass as one.
    return std::to_string(static_cast<std::uint64_t>(status.st_dev)) + ":" +
           std::to_string(static_cast<std::uint64_t>(status.st_ino));
}

// None when the folder does not exist, is no folder or has a name that is not valid UTF-8;
// checkTargets then tries its parent.
std::optional<std::string> resolvedFolder(const std::string& folder) {
    char buffer[PATH_MAX];
    if (!::realpath(folder.c_str(), buffer)) return std::nullopt;
    std::string resolved = buffer;
    struct stat status {};
    if (!documents::codecs::isValidUtf8(resolved) || ::stat(resolved.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return std::nullopt;
    return resolved;
}

// The character after the prefix must be a slash, so "/ab/c" is not under "/a". Apart from "/", a
// folder is not under itself.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

FileWatch::FileWatch(std::function<void()> changed, platform::MainQueue& main,
                     std::unique_ptr<platform::FileEventSource> events,
                     platform::QueueTimers* timers)
    : changed_(std::move(changed)), main_(main),
      events_(events ? std::move(events) : std::make_unique<platform::InotifyFileEvents>()),
      timers_(timers) {
    // The queue is made last of all fields, so it can serve as the clock only now.
    if (!timers_) timers_ = queue_.get();
}

// stop touches fields that belong to the queue. On the queue itself it is called directly, since a
// serial queue waiting for its own work would never finish.
FileWatch::~FileWatch() {
    if (queue_->isCurrent())
        stop();
    else
        queue_->sync([this] { stop(); });
}

std::optional<std::string> FileWatch::watch(const std::vector<std::string>& paths) {
    if (closed_) return file_watcher_closed_message;
    // All paths are checked before anything changes, so one bad path leaves the previous list
    // being watched.
    for (const auto& path : paths)
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
            return invalid_watch_path_message;
    std::vector<std::string> list;
    list.reserve(paths.size());
    for (const auto& path : paths)
        list.push_back(base::standardizePath(path));
    // Sorted and without duplicates, the same files in another order compare equal and do not
    // rebuild the stream. While watching is off, the list is still kept for the next
    // refresh(true).
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list != files_) {
        files_ = std::move(list);
        restartStream();
    }
    return std::nullopt;
}

void FileWatch::refresh(bool enabled) {
    if (closed_ || enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) {
        stop();
        return;
    }
    restartStream();
    // Changes made while watching was off went unseen, so the page is told to look even if no
    // event follows.
    scheduleCheck();
}

void FileWatch::close() {
    enabled_ = false;
    closed_ = true;
    files_.clear();
    stop();
}

// Under the lock a posted call either sees the delivery inactive and returns, or has already
// passed its check and goes on. The result tells restartStream whether a call was still waiting.
bool FileWatch::retire() {
    std::lock_guard lock(delivery_->lock);
    delivery_->active = false;
    return delivery_->queued;
}

// Leaves delivery_ retired. Since stream_ is now null, the next restartStream with files to watch
// must rebuild, and that makes a fresh delivery.
void FileWatch::stop() {
    retire();
    if (notification_) timers_->cancel(*notification_), notification_.reset();
    if (fallback_) timers_->cancel(*fallback_), fallback_.reset();
    ++revision_;
    stream_.reset();
    configuration_ = {};
}

void FileWatch::restartStream() {
    if (!enabled_ || closed_ || files_.empty()) {
        stop();
        return;
    }
    std::vector<std::string> folders;
    auto next = checkTargets(files_, &folders);
    // Folder identities are part of the comparison, so a folder recreated under the same path
    // forces a rebuild although roots and targets are equal.
    if (!(next == configuration_ && stream_)) {
        // A change seen just before the rebuild is still told, under the new delivery.
        bool dropped = retire();
        delivery_ = std::make_shared<Delivery>();
        // The pending timer holds the old, retired delivery and would end in no call. It is
        // cancelled and counted as dropped, then scheduled anew below once delivery_ is the new
        // one.
        if (notification_) timers_->cancel(*notification_), notification_.reset(), dropped = true;
        ++revision_;
        stream_.reset();
        configuration_ = std::move(next);
        if (!configuration_.roots.empty()) {
            // The stream remembers the revision it was made under, so batches still queued from an
            // earlier stream are ignored by matchesWatched.
            const auto revision = revision_;
            stream_ = events_->start(
                folders, *queue_, [this, revision](const std::vector<platform::FileEvent>& batch) {
                    matchesWatched(revision, batch);
                });
        }
        if (dropped) scheduleCheck();
    }
    // Armed even when nothing was rebuilt; fallbackTick comes back here, which keeps the tick
    // going until stop.
    if (!fallback_) fallback_ = timers_->after(fallback_seconds, [this] { fallbackTick(); });
}

FileWatch::Configuration FileWatch::checkTargets(const std::vector<std::string>& files,
                                                 std::vector<std::string>* watchFolders) {
    // Folders in the order their first file appears, each with its files in list order.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& file : files) {
        const auto folder = parentOf(file);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == folder; });
        if (group == groups.end()) group = groups.insert(groups.end(), {folder, {}});
        group->second.push_back(file);
    }
    Configuration configuration;
    for (const auto& [folder, members] : groups) {
        configuration.parents[folder] = folderIdentity(folder);
        // Climbs to the nearest existing folder. For /w/new/sub/a.txt with only /w present, this
        // collects "sub", then "new", and the root is /w. Read backwards they give "new/sub/", so
        // the target is /w/new/sub/a.txt. If /w is a link to /v, the target starts with /v
        // instead.
        std::vector<std::string> missing; // bottom-up
        std::string current = folder;
        std::optional<std::string> root;
        for (;;) {
            if ((root = resolvedFolder(current))) break;
            if (current == "/") break;
            missing.push_back(lastComponent(current));
            current = parentOf(current);
        }
        if (!root) continue;
        configuration.roots.insert(*root);
        if (watchFolders &&
            std::find(watchFolders->begin(), watchFolders->end(), *root) == watchFolders->end())
            watchFolders->push_back(*root);
        std::string below;
        for (auto name = missing.rbegin(); name != missing.rend(); ++name)
            below += *name + "/";
        for (const auto& file : members)
            configuration.targets.insert((*root == "/" ? "" : *root) + "/" + below +
                                         lastComponent(file));
    }
    // With roots /a and /a/b only /a stays in the configuration, while watchFolders keeps both.
    std::set<std::string> outermost;
    for (const auto& root : configuration.roots) {
        const bool inside = std::any_of(configuration.roots.begin(), configuration.roots.end(),
                                        [&](const std::string& other) {
                                            return other != root && startsWithFolder(root, other);
                                        });
        if (!inside) outermost.insert(root);
    }
    configuration.roots = std::move(outermost);
    if (watchFolders) std::sort(watchFolders->begin(), watchFolders->end());
    return configuration;
}

void FileWatch::matchesWatched(std::uint64_t streamRevision,
                               const std::vector<platform::FileEvent>& batch) {
    if (!enabled_ || closed_ || revision_ != streamRevision) return;
    // One relevant event is enough, because the callback names no file; the rest of the batch is
    // skipped.
    for (const auto& event : batch) {
        std::string path = event.path;
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (event.flags & look_again_flags) return scheduleCheck();
        if (configuration_.targets.count(path)) return scheduleCheck();
        // Moving or removing a folder may bring no event for the files in it, so an event for
        // /w/new counts when /w/new/sub/a.txt is a target.
        if (event.flags & platform::file_event_flags::item_is_folder) {
            const bool holdsTarget = std::any_of(
                configuration_.targets.begin(), configuration_.targets.end(),
                [&](const std::string& target) { return startsWithFolder(target, path); });
            if (holdsTarget) return scheduleCheck();
        }
    }
}

void FileWatch::scheduleCheck() {
    // A pending timer is left alone, not pushed back: a burst gives one call, and steady writing
    // cannot postpone it forever.
    if (!enabled_ || closed_ || notification_) return;
    notification_ =
        timers_->after(check_delay_seconds, [this, delivery = delivery_] { deliver(delivery); });
}

void FileWatch::deliver(std::shared_ptr<Delivery> delivery) {
    notification_.reset();
    {
        std::lock_guard lock(delivery->lock);
        delivery->queued = true;
    }
    // The posted call owns copies of the delivery and the callback and uses nothing of the
    // watcher, which may be gone by then. The lock is released before the callback runs, so the
    // callback does not hold up the watcher's queue.
    main_.post([delivery = std::move(delivery), changed = changed_] {
        {
            std::lock_guard lock(delivery->lock);
            delivery->queued = false;
            if (!delivery->active) return;
        }
        if (changed) changed();
    });
}

void FileWatch::fallbackTick() {
    // Cleared first, or restartStream would take the tick for still armed and the ticking would
    // end.
    fallback_.reset();
    const auto before = configuration_;
    restartStream();
    // A folder that appeared, vanished or was replaced may have brought no event, so the changed
    // configuration itself is the reason to look. If the rebuild already scheduled a check, this
    // adds none.
    if (configuration_ != before) scheduleCheck();
}

} // namespace gwpp
