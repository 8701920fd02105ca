#include "text_key.hpp"

#include <array>
#include <openssl/evp.h>
#include <stdexcept>

namespace gwpp::documents {

std::string sha256Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    key.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        key += hex[digest[i] >> 4];
        key += hex[digest[i] & 0x0F];
    }
    return key;
}

} // namespace gwpp::documents
