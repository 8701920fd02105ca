/*
 * Turns the kernel's directory notifications into batches of FileEvent. start() opens a descriptor
 * and adds a watch for each folder, then gives both to a stream that registers the descriptor with
 * the queue; when it becomes readable, the stream drains it and passes everything read to onBatch
 * in a single call. The queue is held by reference and has to outlive the stream, whose destructor
 * unregisters from it.
 */
#include "platform/inotify_file_events.hpp"

#include <cerrno>
#include <climits>
#include <map>
#include <sys/inotify.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace gwpp::platform {

namespace {

// IN_ONLYDIR makes adding a watch fail for a path that is not a folder.
constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

std::uint32_t flagsOf(std::uint32_t mask) {
    std::uint32_t flags = 0;
    // An overflow event has watch descriptor -1, so it goes out with this flag and an empty path.
    if (mask & IN_Q_OVERFLOW) flags |= file_event_flags::kernel_dropped;
    // The watched folder itself went away or was replaced.
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
        flags |= file_event_flags::root_changed;
    if (mask & IN_UNMOUNT) flags |= file_event_flags::unmount;
    if (mask & IN_ISDIR) flags |= file_event_flags::item_is_folder;
    return flags;
}

class InotifyStream final : public FileEventStream {
public:
    InotifyStream(int fd, std::map<int, std::string> folders, SerialQueue& queue,
                  std::function<void(const std::vector<FileEvent>&)> onBatch)
        : fd_(fd), folders_(std::move(folders)), queue_(queue), onBatch_(std::move(onBatch)) {
        source_ = queue_.addReadSource(fd_, [this] { readEvents(); });
    }
    ~InotifyStream() override {
        // The read callback captures this, so it is unregistered before the members go.
        queue_.removeReadSource(source_);
        // Releasing a descriptor that had watches waits out a kernel grace period, often
        // milliseconds; nothing reads it any more, so it is released beside the caller.
        try {
            std::thread([fd = fd_] { ::close(fd); }).detach();
        } catch (const std::system_error&) { // no thread to be had: released here
            ::close(fd_);
        }
    }

private:
    void readEvents() {
        // Room for at least 64 events with the longest name; the alignment is needed for the cast
        // below.
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        std::vector<FileEvent> batch;
        for (;;) {
            const ssize_t count = ::read(fd_, buffer, sizeof buffer);
            if (count <= 0) break; // EAGAIN: everything queued so far was read
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Records vary in length, and len includes the padding after the name: a 16-byte
                // name field makes a 32-byte record.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                FileEvent out{std::string(), flagsOf(event->mask)};
                if (const auto folder = folders_.find(event->wd); folder != folders_.end()) {
                    out.path = folder->second;
                    // An event about the watched folder itself has no name, so its path is the
                    // folder alone.
                    if (event->len > 0 && event->name[0] != '\0') {
                        if (out.path != "/") out.path += '/';
                        out.path += event->name;
                    }
                }
                batch.push_back(std::move(out));
            }
        }
        if (!batch.empty()) onBatch_(batch);
    }

    int fd_;
    std::map<int, std::string> folders_;
    SerialQueue& queue_;
    std::function<void(const std::vector<FileEvent>&)> onBatch_;
    SerialQueue::SourceId source_ = 0;
};

} // namespace

std::unique_ptr<FileEventStream>
InotifyFileEvents::start(const std::vector<std::string>& folders, SerialQueue& queue,
                         std::function<void(const std::vector<FileEvent>&)> onBatch) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::map<int, std::string> byWatch;
    for (const auto& folder : folders) {
        const int watch = ::inotify_add_watch(fd, folder.c_str(), watch_mask);
        if (watch < 0) { // the watch limit or no access: the watcher's timer tries again
            ::close(fd);
            // All or nothing: a single failing folder gives up the watches already added, which go
            // with the descriptor.
            return nullptr;
        }
        byWatch[watch] = folder;
    }
    return std::make_unique<InotifyStream>(fd, std::move(byWatch), queue, std::move(onBatch));
}

} // namespace gwpp::platform
