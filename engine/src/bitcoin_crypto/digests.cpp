/*
 * Wraps the system library's digests as plain calls that return their result by value. A library
 * failure is thrown as an exception, not returned as a Result, since callers' input rules are
 * checked elsewhere.
 */
#include "bitcoin_crypto/digests.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

namespace gwpp::bitcoin_crypto {

template <std::size_t N>
static std::array<unsigned char, N> digest(const char* name, Bytes data) {
    std::array<unsigned char, N> out{};
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    unsigned length = 0;
    // A failed fetch leaves md null and skips the digest call; freeing null is allowed, so one
    // path serves both outcomes.
    bool done = md && EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) == 1;
    EVP_MD_free(md);
    // The length check ties N to the named algorithm: a wrong pairing throws instead of returning
    // a part-filled array.
    if (!done || length != N) throw std::runtime_error("digest unavailable");
    return out;
}

std::array<unsigned char, 32> sha256(Bytes data) {
    return digest<32>("SHA256", data);
}

std::array<unsigned char, 32> double_sha256(Bytes data) {
    auto first = sha256(data);
    // Hashes the 32 raw bytes of the first digest, not its hex text.
    return sha256(first);
}

SecretBytes hmac_sha512(Bytes key, Bytes data) {
    SecretBytes out(64);
    unsigned length = 0;
    static const unsigned char empty = 0;
    // An empty key is allowed; the library wants a non-null pointer for it.
    if (!HMAC(EVP_sha512(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
              data.data(), data.size(), out.data(), &length) ||
        length != out.size())
        throw std::runtime_error("HMAC unavailable");
    return out;
}

SecretBytes pbkdf2_sha512(Bytes password, Bytes salt, unsigned iterations, std::size_t length) {
    SecretBytes out(length);
    // Stands in for the null pointer an empty password or salt may carry; the length passed is
    // still 0.
    static const unsigned char empty = 0;
    if (PKCS5_PBKDF2_HMAC(
            reinterpret_cast<const char*>(password.empty() ? &empty : password.data()),
            static_cast<int>(password.size()), salt.empty() ? &empty : salt.data(),
            static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha512(),
            static_cast<int>(length), out.data()) != 1)
        throw std::runtime_error("PBKDF2 unavailable");
    return out;
}

std::string lower_hex(Bytes data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char byte : data) {
        // High half first, so 0x4F becomes "4f".
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

} // namespace gwpp::bitcoin_crypto
