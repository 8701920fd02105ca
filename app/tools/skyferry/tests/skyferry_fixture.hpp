#pragma once
// A temp home folder with helpers to place stand-in programs in it.

#include "base/tests/temp_folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::testing {

class SkyferryHome : public ::testing::Test {
public:
    std::string home() const { return folder.path().string(); }
    std::string path(const std::string& below) const { return home() + "/" + below; }

    // Writes a file below home, making its folders; mode as given.
    std::string place(const std::string& below, const std::string& bytes, mode_t mode = 0755) {
        const auto target = path(below);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        writeBytes(target, bytes);
        ::chmod(target.c_str(), mode);
        return target;
    }

    TempFolder folder;
};

} // namespace gwpp::testing
