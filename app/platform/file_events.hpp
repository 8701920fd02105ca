#pragma once
// Streams of file-system events for folders: what a file watcher listens to.

#include "platform/serial_queue.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gwpp::platform {

// The flags of an event, in the bits the watcher matches on.
namespace file_event_flags {
inline constexpr std::uint32_t must_scan_subfolders = 0x1;
inline constexpr std::uint32_t user_dropped = 0x2;
inline constexpr std::uint32_t kernel_dropped = 0x4;
inline constexpr std::uint32_t root_changed = 0x20;
inline constexpr std::uint32_t mount = 0x40;
inline constexpr std::uint32_t unmount = 0x80;
inline constexpr std::uint32_t item_is_folder = 0x20000;
} // namespace file_event_flags

struct FileEvent {
    std::string path; // the folder's path, "/" and the entry's name; the folder alone for itself
    std::uint32_t flags = 0;
};

// A running stream; destroying it (on its queue) stops it.
class FileEventStream {
public:
    virtual ~FileEventStream() = default;
};

class FileEventSource {
public:
    virtual ~FileEventSource() = default;
    // Watches the entries of each folder (not below them) and hands every batch of events to
    // onBatch on the queue. None when the stream cannot be made (no watch left, no access).
    virtual std::unique_ptr<FileEventStream>
    start(const std::vector<std::string>& folders, SerialQueue& queue,
          std::function<void(const std::vector<FileEvent>&)> onBatch) = 0;
};

} // namespace gwpp::platform
