/*
 * Turns DER bytes into owned OpenSSL keys and back, refusing whatever is not exactly one RSA key.
 * The public path decodes, checks the key type, then encodes the key again through spki_der and
 * compares; the private path relies on the decoder's cursor having reached the end. Decoding and
 * encoding each start with an empty error queue, so that the text taken after a failure belongs to
 * that failure and not to an earlier call.
 */
#include "vault_keys/rsa_key.hpp"

#include <algorithm>
#include <openssl/err.h>
#include <openssl/x509.h>

namespace gwpp::vault_keys {

std::string take_openssl_error(const char* fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

static const char* const not_rsa_text = "the key is not an RSA key";

Result<PkeyPtr> rsa_public_from_spki(std::span<const unsigned char> der) {
    ERR_clear_error();
    const unsigned char* cursor = der.data();
    PkeyPtr key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
    if (!key) return fail(take_openssl_error("not a DER SubjectPublicKeyInfo"));
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return fail(not_rsa_text);
    // The digest of a file's key is over these bytes, so they must be the key's own encoding.
    Result<std::vector<unsigned char>> again = spki_der(key.get());
    if (!again || !std::ranges::equal(*again, der))
        return fail("the SubjectPublicKeyInfo is not in canonical DER or has trailing bytes");
    return key;
}

Result<PkeyPtr> rsa_private_from_pkcs8(std::span<const unsigned char> der) {
    ERR_clear_error();
    const unsigned char* cursor = der.data();
    PKCS8_PRIV_KEY_INFO* info =
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.size()));
    if (info == nullptr) return fail(take_openssl_error("not a DER PKCS#8 PrivateKeyInfo"));
    // The decoder moves cursor past what it consumed, so any byte left over shows here. With
    // leftovers no key is built at all.
    const bool whole = cursor == der.data() + der.size();
    PkeyPtr key(whole ? EVP_PKCS82PKEY(info) : nullptr);
    // The key does not borrow from info, so info is freed here once, ahead of all the returns
    // below.
    PKCS8_PRIV_KEY_INFO_free(info);
    if (!whole) return fail("the PrivateKeyInfo has trailing bytes");
    if (!key) return fail(take_openssl_error("the PrivateKeyInfo holds no usable key"));
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return fail(not_rsa_text);
    return key;
}

Result<std::vector<unsigned char>> spki_der(EVP_PKEY* key) {
    ERR_clear_error();
    // Without a buffer the call only measures. The second call writes and advances the pointer it
    // is given, hence the separate cursor.
    const int size = i2d_PUBKEY(key, nullptr);
    if (size <= 0) return fail(take_openssl_error("the public key cannot be encoded"));
    std::vector<unsigned char> der(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    if (i2d_PUBKEY(key, &cursor) != size)
        return fail(take_openssl_error("the public key cannot be encoded"));
    return der;
}

std::size_t modulus_bytes(const EVP_PKEY* key) {
    const int size = EVP_PKEY_get_size(key);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

} // namespace gwpp::vault_keys
