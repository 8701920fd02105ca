#pragma once
// Throwaway application key material for tests, written by the provisioning script.

#include "../support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace gwpp::testing {

// Writes new material at path (which must not exist yet).
inline void make_key_material(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 '" GWPP_SOURCE_DIR "/scripts/make-key-material' '" + path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-key-material failed");
}

// Points the engine at new material for the rest of this process.
inline void use_fresh_key_material(const TempFolder& folder) {
    const std::string path = folder / "key-material.json";
    make_key_material(path);
    ::setenv("GWPP_KEY_MATERIAL", path.c_str(), 1);
}

} // namespace gwpp::testing
