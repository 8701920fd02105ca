#pragma once
// The application key material as stored: a JSON file that the application provisions once
// and the engine only reads. Its path is $GWPP_KEY_MATERIAL, else
// $XDG_CONFIG_HOME/Inkhollow++/key-material.json (default ~/.config/...).

#include "common/secret.hpp"
#include "vault_keys/assemble.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::vault_keys {

constexpr std::size_t pepper_fragments = 2;
constexpr std::size_t public_key_fragments = 4;
constexpr std::size_t private_key_fragments = 8;

struct StoredKeyMaterial {
    std::array<unsigned char, mask_bytes> mask_a{}; // pepper and public key
    std::array<unsigned char, mask_bytes> mask_b{}; // private key
    std::vector<SecretString> pepper;
    std::vector<SecretString> public_key;
    std::vector<SecretString> private_key;

    StoredKeyMaterial() = default;
    StoredKeyMaterial(StoredKeyMaterial&&) = default;
    StoredKeyMaterial& operator=(StoredKeyMaterial&&) = default;
    ~StoredKeyMaterial();
};

// Empty when the path cannot be formed (no variable and no home folder).
std::string key_material_path();

// None when the file is missing, unreadable, not a regular file or not in the stored form.
std::optional<StoredKeyMaterial> read_key_material();

} // namespace gwpp::vault_keys
