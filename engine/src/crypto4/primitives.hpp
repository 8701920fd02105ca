#pragma once
// The primitives of the locked-file layers, each one call into the library's EVP interface.
// Every output that can hold a key or payload bytes is a wiping buffer.

#include "common/result.hpp"
#include "common/secret.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <span>
#include <string>

namespace gwpp::crypto4 {

using Bytes = std::span<const unsigned char>;
using MutableBytes = std::span<unsigned char>;

inline Bytes bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

inline constexpr std::size_t gcm_tag_bytes = 16;
inline constexpr const char* random_failed = "Secure random source failed.";

// False when the system's secure random source fails.
[[nodiscard]] bool random_bytes(std::span<unsigned char> out);

std::array<unsigned char, 32> sha256(Bytes data);

// HMAC-SHA512 keyed with key over the parts in order (64 bytes).
SecretBytes hmac_sha512(Bytes key, std::initializer_list<Bytes> parts);

// PBKDF2 with HMAC-SHA512; the password is taken byte for byte, NUL bytes included.
std::optional<SecretBytes> pbkdf2_sha512(Bytes password, Bytes salt, std::uint32_t iterations,
                                         std::size_t length);

// RFC 8439 ChaCha20, block counter starting at 1; encrypting and decrypting are the same.
std::optional<SecretBytes> chacha20_xor(Bytes key, Bytes nonce, Bytes data);
[[nodiscard]] bool chacha20_in_place(Bytes key, Bytes nonce, MutableBytes data);

// AES-256-CBC with PKCS#7 padding; decryption fails on bad padding.
std::optional<SecretBytes> cbc_encrypt(Bytes key, Bytes iv, Bytes data);
std::optional<SecretBytes> cbc_decrypt(Bytes key, Bytes iv, Bytes data);
// In place: the buffer holds `length` bytes of input and room for 16 more; returns the new
// length (padded on encryption, unpadded on decryption).
std::optional<std::size_t> cbc_encrypt_in_place(Bytes key, Bytes iv, MutableBytes buffer,
                                                std::size_t length);
std::optional<std::size_t> cbc_decrypt_in_place(Bytes key, Bytes iv, MutableBytes data);

// AES-256-GCM; the sealed form is the ciphertext followed by the 16-byte tag.
std::optional<SecretBytes> gcm_seal(Bytes key, Bytes nonce, Bytes aad, Bytes data);
std::optional<SecretBytes> gcm_open(Bytes key, Bytes nonce, Bytes aad, Bytes sealed);
// In place: seals buffer[0, length) and writes the tag after it (the buffer holds length + 16);
// opening leaves the plaintext in the first size - 16 bytes.
[[nodiscard]] bool gcm_seal_in_place(Bytes key, Bytes nonce, Bytes aad, MutableBytes buffer,
                                     std::size_t length);
[[nodiscard]] bool gcm_open_in_place(Bytes key, Bytes nonce, Bytes aad, MutableBytes sealed);

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// One encryption fed in order and in place, for layers that follow each other piece by piece:
// the bytes are those of the one-call forms above.
class SealStream {
public:
    // AES-256-CBC with PKCS#7 padding, or AES-256-GCM over `aad`; nothing on a bad key.
    static std::optional<SealStream> cbc(Bytes key, Bytes iv);
    static std::optional<SealStream> gcm(Bytes key, Bytes nonce, Bytes aad);
    // The bytes written at data: CBC keeps a partial last block back until finish.
    std::optional<std::size_t> update(unsigned char* data, std::size_t length);
    // Writes the padded last block (CBC) or the tag (GCM) at `out`: 16 bytes.
    [[nodiscard]] bool finish(unsigned char* out);

private:
    SealStream(CipherCtx ctx, bool gcm) : ctx_(std::move(ctx)), gcm_(gcm) {}
    CipherCtx ctx_;
    bool gcm_;
};

// RSA-OAEP with SHA-256 and MGF1-SHA-256, empty label. A wrap failure is the library's text.
Result<std::vector<unsigned char>> rsa_oaep_wrap(EVP_PKEY* public_key, Bytes data);
std::optional<SecretBytes> rsa_oaep_unwrap(EVP_PKEY* private_key, Bytes wrapped);

} // namespace gwpp::crypto4
