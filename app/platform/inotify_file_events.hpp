#pragma once
// File events from inotify: one descriptor per stream, one watch per folder, read on the
// watcher's own queue.

#include "platform/file_events.hpp"

namespace gwpp::platform {

class InotifyFileEvents final : public FileEventSource {
public:
    std::unique_ptr<FileEventStream>
    start(const std::vector<std::string>& folders, SerialQueue& queue,
          std::function<void(const std::vector<FileEvent>&)> onBatch) override;
};

} // namespace gwpp::platform
