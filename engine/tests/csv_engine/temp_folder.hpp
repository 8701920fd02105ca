#pragma once
// A test with a fresh folder of its own, with helpers to write and read files in it.

#include "../support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

class TempFolderTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder_ / name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        return folder_.write(name, bytes);
    }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Names in the folder other than the given file.
    std::vector<std::string> others(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().filename() != name) found.push_back(entry.path().filename());
        return found;
    }

    gwpp::testing::TempFolder folder_;
};
