#pragma once
// The engine's application key material (pepper and RSA-2048 pair), made once with fresh
// random bytes when it is absent. Every file locked without a personal key depends on it, so
// an existing file is never replaced, even one that cannot be read.

#include "base/result.hpp"

#include <string>

namespace gwpp::engine {

inline constexpr const char* key_material_variable = "GWPP_KEY_MATERIAL";
inline constexpr const char* key_material_file_name = "key-material.json";

// $GWPP_KEY_MATERIAL, else key-material.json in the configuration folder.
std::string keyMaterialPath();

// True when it made the file, false when something already was at the path. The folder it
// creates is 0700, the file 0600, created exclusively.
Result<bool> ensureKeyMaterial(const std::string& path);

} // namespace gwpp::engine
