// The library's one-call form of SHA-512 block work is deprecated but kept; this file alone
// uses it, for the derivation's inner loop.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto4/primitives.hpp"

#include <climits>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace gwpp::crypto4 {

static constexpr std::size_t block_bytes = 128, digest_bytes = 64;

// Every byte of the loop's state is wiped when it ends, as the wiping buffers are.
struct LoopState {
    unsigned char key[block_bytes] = {};
    unsigned char pad[block_bytes] = {};
    unsigned char block[block_bytes] = {};
    std::uint64_t sum[digest_bytes / 8] = {};
    SHA512_CTX inner{}, outer{}, step{};
    ~LoopState() { OPENSSL_cleanse(this, sizeof *this); }
};

// The digest in `state` as the big-endian bytes at the front of `block`.
static void put_digest(const SHA512_CTX& state, unsigned char* block) {
    for (std::size_t i = 0; i < digest_bytes / 8; ++i) {
        const std::uint64_t word = __builtin_bswap64(state.h[i]);
        std::memcpy(block + 8 * i, &word, 8);
    }
}

static std::optional<SecretBytes> library_pbkdf2(Bytes password, Bytes salt,
                                                 std::uint32_t iterations, std::size_t length) {
    SecretBytes out(length);
    // An explicit length: -1 would mean a C string and stop at the first NUL.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || length > INT_MAX ||
        iterations > INT_MAX ||
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha512(),
                          static_cast<int>(length), out.data()) != 1)
        return std::nullopt;
    return out;
}

// One output block (at most 64 bytes) in the plain PBKDF2 order: U1 is one HMAC over the salt
// and the block index, every later U one SHA-512 block from each of the keyed inner and outer
// states, which are computed once instead of once per round. Longer outputs go to the library.
std::optional<SecretBytes> pbkdf2_sha512(Bytes password, Bytes salt, std::uint32_t iterations,
                                         std::size_t length) {
    if (length > digest_bytes || iterations == 0 || iterations > INT_MAX)
        return library_pbkdf2(password, salt, iterations, length);
    LoopState s;
    std::size_t key_length = password.size();
    if (key_length > block_bytes) {
        SHA512(password.data(), password.size(), s.key);
        key_length = digest_bytes;
    } else if (key_length > 0) {
        std::memcpy(s.key, password.data(), key_length);
    }
    for (std::size_t i = 0; i < block_bytes; ++i)
        s.pad[i] = s.key[i] ^ 0x36;
    SHA512_Init(&s.inner);
    SHA512_Update(&s.inner, s.pad, block_bytes);
    for (std::size_t i = 0; i < block_bytes; ++i)
        s.pad[i] = s.key[i] ^ 0x5c;
    SHA512_Init(&s.outer);
    SHA512_Update(&s.outer, s.pad, block_bytes);

    static constexpr unsigned char first_index[4] = {0, 0, 0, 1};
    const SecretBytes u1 =
        hmac_sha512(Bytes(s.key, key_length), {salt, Bytes(first_index, sizeof first_index)});
    std::memcpy(s.block, u1.data(), digest_bytes);
    std::memcpy(s.sum, u1.data(), digest_bytes);
    // The padding of a 64-byte message after one keyed block: 1536 bits in all.
    s.block[digest_bytes] = 0x80;
    s.block[block_bytes - 2] = 1536 >> 8;
    s.block[block_bytes - 1] = 1536 & 0xFF;
    for (std::uint32_t round = 1; round < iterations; ++round) {
        s.step = s.inner;
        SHA512_Transform(&s.step, s.block);
        put_digest(s.step, s.block);
        s.step = s.outer;
        SHA512_Transform(&s.step, s.block);
        put_digest(s.step, s.block);
        for (std::size_t i = 0; i < digest_bytes / 8; ++i) {
            std::uint64_t word;
            std::memcpy(&word, s.block + 8 * i, 8);
            s.sum[i] ^= word;
        }
    }
    SecretBytes out(length);
    std::memcpy(out.data(), s.sum, length);
    return out;
}

} // namespace gwpp::crypto4
