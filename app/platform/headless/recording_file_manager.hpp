#pragma once
// A file manager whose Trash is a plain folder and whose viewer records what it was shown.

#include "platform/file_manager.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gwpp::headless {

class RecordingFileManager final : public platform::FileManager {
public:
    // Without a trash folder, trashing fails with the system's reason for a missing folder.
    Result<std::optional<std::string>> moveToTrash(const std::string& path) override {
        const auto slash = path.rfind('/');
        const std::string target = trashFolder + "/" + path.substr(slash + 1);
        if (trashFolder.empty() || std::rename(path.c_str(), target.c_str()) != 0)
            return Failure{std::strerror(trashFolder.empty() ? ENOENT : errno), "POSIX", 1};
        trashed.push_back(path);
        return std::optional<std::string>(target);
    }
    void reveal(const std::string& path) override { revealed.push_back(path); }

    std::string trashFolder;
    std::vector<std::string> trashed;
    std::vector<std::string> revealed;
};

} // namespace gwpp::headless
