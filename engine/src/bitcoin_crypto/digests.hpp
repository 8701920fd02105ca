#pragma once
// The digests the Bitcoin commands use, one call each: RIPEMD-160 is our own, the rest come
// from the system's crypto library.

#include "common/secret.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace gwpp::bitcoin_crypto {

using Bytes = std::span<const unsigned char>;

std::array<unsigned char, 32> sha256(Bytes data);
std::array<unsigned char, 32> double_sha256(Bytes data);
std::array<unsigned char, 20> ripemd160(Bytes data);
SecretBytes hmac_sha512(Bytes key, Bytes data);
SecretBytes pbkdf2_sha512(Bytes password, Bytes salt, unsigned iterations, std::size_t length);

std::string lower_hex(Bytes data);

inline Bytes bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace gwpp::bitcoin_crypto
