#include "crypto4/primitives.hpp"

#include "vault_keys/rsa_key.hpp"

#include <climits>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace gwpp::crypto4 {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

static int int_size(std::size_t n) {
    return n > INT_MAX ? -1 : static_cast<int>(n);
}

bool random_bytes(std::span<unsigned char> out) {
    return out.size() <= INT_MAX && RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::array<unsigned char, 32> sha256(Bytes data) {
    std::array<unsigned char, 32> digest{};
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    return digest;
}

SecretBytes hmac_sha512(Bytes key, std::initializer_list<Bytes> parts) {
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    SecretBytes out(64);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
        hmac ? EVP_MAC_CTX_new(hmac) : nullptr, &EVP_MAC_CTX_free);
    char digest[] = "SHA512";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                 OSSL_PARAM_construct_end()};
    std::size_t length = 0;
    bool ok = ctx && EVP_MAC_init(ctx.get(), key.data(), key.size(), params) == 1;
    for (Bytes part : parts)
        ok = ok && EVP_MAC_update(ctx.get(), part.data(), part.size()) == 1;
    ok = ok && EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) == 1 &&
         length == out.size();
    // Only allocation can fail here; going on with a zero key would be silently weak.
    if (!ok) throw std::bad_alloc();
    return out;
}

std::optional<SecretBytes> pbkdf2_sha512(Bytes password, Bytes salt, std::uint32_t iterations,
                                         std::size_t length) {
    SecretBytes out(length);
    // An explicit length: -1 would mean a C string and stop at the first NUL.
    if (int_size(password.size()) < 0 || iterations > INT_MAX ||
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(), int_size(salt.size()),
                          static_cast<int>(iterations), EVP_sha512(), int_size(length),
                          out.data()) != 1)
        return std::nullopt;
    return out;
}

static bool cipher_start(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, bool encrypt, Bytes key,
                         Bytes iv) {
    return EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt) == 1;
}

bool chacha20_in_place(Bytes key, Bytes nonce, MutableBytes data) {
    // The library's IV is the little-endian block counter followed by the 96-bit nonce.
    std::array<unsigned char, 16> iv{1, 0, 0, 0};
    if (key.size() != 32 || nonce.size() != 12 || int_size(data.size()) < 0) return false;
    std::copy(nonce.begin(), nonce.end(), iv.begin() + 4);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    return ctx && cipher_start(ctx.get(), EVP_chacha20(), true, key, iv) &&
           EVP_CipherUpdate(ctx.get(), data.data(), &written, data.data(),
                            static_cast<int>(data.size())) == 1 &&
           static_cast<std::size_t>(written) == data.size();
}

std::optional<std::size_t> cbc_encrypt_in_place(Bytes key, Bytes iv, MutableBytes buffer,
                                                std::size_t length) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    if (!ctx || key.size() != 32 || iv.size() != 16 || buffer.size() < length + 16 ||
        int_size(length) < 0 || !cipher_start(ctx.get(), EVP_aes_256_cbc(), true, key, iv) ||
        EVP_EncryptUpdate(ctx.get(), buffer.data(), &written, buffer.data(),
                          static_cast<int>(length)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), buffer.data() + written, &last) != 1)
        return std::nullopt;
    return static_cast<std::size_t>(written + last);
}

std::optional<std::size_t> cbc_decrypt_in_place(Bytes key, Bytes iv, MutableBytes data) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    if (!ctx || key.size() != 32 || iv.size() != 16 || int_size(data.size()) < 0 ||
        !cipher_start(ctx.get(), EVP_aes_256_cbc(), false, key, iv) ||
        EVP_DecryptUpdate(ctx.get(), data.data(), &written, data.data(),
                          static_cast<int>(data.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), data.data() + written, &last) != 1)
        return std::nullopt;
    return static_cast<std::size_t>(written + last);
}

std::optional<SecretBytes> chacha20_xor(Bytes key, Bytes nonce, Bytes data) {
    SecretBytes out(data.begin(), data.end());
    if (!chacha20_in_place(key, nonce, out)) return std::nullopt;
    return out;
}

std::optional<SecretBytes> cbc_encrypt(Bytes key, Bytes iv, Bytes data) {
    SecretBytes out(data.size() + 16);
    std::copy(data.begin(), data.end(), out.begin());
    std::optional<std::size_t> length = cbc_encrypt_in_place(key, iv, out, data.size());
    if (!length) return std::nullopt;
    out.resize(*length);
    return out;
}

std::optional<SecretBytes> cbc_decrypt(Bytes key, Bytes iv, Bytes data) {
    SecretBytes out(data.begin(), data.end());
    std::optional<std::size_t> length = cbc_decrypt_in_place(key, iv, out);
    if (!length) return std::nullopt;
    out.resize(*length);
    return out;
}

static bool gcm_start(EVP_CIPHER_CTX* ctx, bool encrypt, Bytes key, Bytes nonce, Bytes aad) {
    int ignored = 0;
    return key.size() == 32 && nonce.size() == 12 && int_size(aad.size()) >= 0 &&
           EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
           EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data(), encrypt) == 1 &&
           EVP_CipherUpdate(ctx, nullptr, &ignored, aad.data(), static_cast<int>(aad.size())) == 1;
}

bool gcm_seal_in_place(Bytes key, Bytes nonce, Bytes aad, MutableBytes buffer, std::size_t length) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    return ctx && buffer.size() >= length + gcm_tag_bytes && int_size(length) >= 0 &&
           gcm_start(ctx.get(), true, key, nonce, aad) &&
           EVP_EncryptUpdate(ctx.get(), buffer.data(), &written, buffer.data(),
                             static_cast<int>(length)) == 1 &&
           EVP_EncryptFinal_ex(ctx.get(), buffer.data() + written, &last) == 1 &&
           static_cast<std::size_t>(written + last) == length &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, gcm_tag_bytes,
                               buffer.data() + length) == 1;
}

bool gcm_open_in_place(Bytes key, Bytes nonce, Bytes aad, MutableBytes sealed) {
    if (sealed.size() < gcm_tag_bytes) return false;
    const std::size_t length = sealed.size() - gcm_tag_bytes;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    std::array<unsigned char, gcm_tag_bytes> tag{};
    std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(length), sealed.end(), tag.begin());
    int written = 0, last = 0;
    // The tag is set before the final step, which is where it is checked.
    return ctx && int_size(length) >= 0 && gcm_start(ctx.get(), false, key, nonce, aad) &&
           EVP_DecryptUpdate(ctx.get(), sealed.data(), &written, sealed.data(),
                             static_cast<int>(length)) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, gcm_tag_bytes, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), sealed.data() + written, &last) == 1;
}

std::optional<SecretBytes> gcm_seal(Bytes key, Bytes nonce, Bytes aad, Bytes data) {
    SecretBytes out(data.size() + gcm_tag_bytes);
    std::copy(data.begin(), data.end(), out.begin());
    if (!gcm_seal_in_place(key, nonce, aad, out, data.size())) return std::nullopt;
    return out;
}

std::optional<SecretBytes> gcm_open(Bytes key, Bytes nonce, Bytes aad, Bytes sealed) {
    SecretBytes out(sealed.begin(), sealed.end());
    if (!gcm_open_in_place(key, nonce, aad, out)) return std::nullopt;
    out.resize(out.size() - gcm_tag_bytes);
    return out;
}

static bool oaep_setup(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1;
}

Result<std::vector<unsigned char>> rsa_oaep_wrap(EVP_PKEY* public_key, Bytes data) {
    ERR_clear_error();
    PkeyCtx ctx(EVP_PKEY_CTX_new(public_key, nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !oaep_setup(ctx.get()) ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data.data(), data.size()) != 1)
        return fail(vault_keys::take_openssl_error("encryption setup failed"));
    std::vector<unsigned char> out(length);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data.data(), data.size()) != 1)
        return fail(vault_keys::take_openssl_error("encryption failed"));
    out.resize(length);
    return out;
}

std::optional<SecretBytes> rsa_oaep_unwrap(EVP_PKEY* private_key, Bytes wrapped) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(private_key, nullptr));
    std::size_t length = 0;
    std::optional<SecretBytes> result;
    if (ctx && EVP_PKEY_decrypt_init(ctx.get()) == 1 && oaep_setup(ctx.get()) &&
        EVP_PKEY_decrypt(ctx.get(), nullptr, &length, wrapped.data(), wrapped.size()) == 1) {
        SecretBytes out(length);
        if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, wrapped.data(), wrapped.size()) == 1) {
            out.resize(length);
            result = std::move(out);
        }
    }
    ERR_clear_error();
    return result;
}

} // namespace gwpp::crypto4
