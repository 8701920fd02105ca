#pragma once
// The desktop's Trash through GIO (the freedesktop Trash layout) and the file viewer through
// the FileManager1 D-Bus service, else the folder opened with its default application.

#include "platform/file_manager.hpp"

namespace gwpp::gtk {

class GioFileManager final : public platform::FileManager {
public:
    Result<std::optional<std::string>> moveToTrash(const std::string& path) override;
    void reveal(const std::string& path) override;
};

} // namespace gwpp::gtk
