#include "crypto4/personal_key.hpp"

#include "crypto4/armor.hpp"
#include "crypto4/primitives.hpp"
#include "crypto4/unicode_space.hpp"
#include "vault_keys/base64.hpp"

#include <openssl/crypto.h>

namespace gwpp::crypto4 {

static constexpr std::size_t min_modulus_bytes = 256;
// Wrapped keys of larger moduli are refused on reading, so such a file could never open.
static constexpr std::size_t max_modulus_bytes = 512;

static constexpr const char* public_encoding = "Invalid Personal Vault public key encoding.";
static constexpr const char* public_invalid = "Invalid Personal Vault RSA public key.";
static constexpr const char* public_too_small =
    "Personal Vault RSA key must be at least 2048 bits.";
static constexpr const char* public_too_large = "Personal Vault RSA key must be at most 4096 bits.";
static constexpr const char* private_empty = "Enter or load a Personal Vault Private Key.";
static constexpr const char* armor_incomplete =
    "Incomplete Glyphwick++ Personal Vault Private Key block.";
static constexpr const char* pem_incomplete = "Incomplete PKCS#8 Private Key PEM block.";
static constexpr const char* private_encoding =
    "The provided Private Key is not valid PKCS#8 or Glyphwick++ key armor.";
static constexpr const char* private_invalid =
    "Could not import RSA Private Key. Provide a valid PKCS#8 RSA-2048 private key.";
static constexpr const char* private_too_small = "Personal Private Key must be at least RSA-2048.";
static constexpr const char* private_no_fingerprint =
    "Could not compute Personal Private Key fingerprint.";

static constexpr std::string_view armor_begin =
    "-----BEGIN GLYPHWICK++ PERSONAL VAULT PRIVATE KEY-----";
static constexpr std::string_view armor_end =
    "-----END GLYPHWICK++ PERSONAL VAULT PRIVATE KEY-----";
static constexpr std::string_view pem_begin = "-----BEGIN PRIVATE KEY-----";
static constexpr std::string_view pem_end = "-----END PRIVATE KEY-----";
static constexpr std::string_view armor_header_prefixes[] = {
    "key-id:", "label:", "created:", "format:"};

std::string fingerprint_hex(std::span<const unsigned char, 32> digest) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t group = 0; group < 4; ++group) {
        if (group > 0) text += '-';
        text += "GWPP-K-";
        for (std::size_t i = group * 8; i < group * 8 + 8; ++i) {
            text += digits[digest[i] >> 4];
            text += digits[digest[i] & 15];
        }
    }
    return text;
}

bool digest_eq(std::span<const unsigned char, 32> a, std::span<const unsigned char, 32> b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

static PersonalKey named(vault_keys::PkeyPtr key, Bytes spki) {
    PersonalKey result{std::move(key), sha256(spki), {}};
    result.fingerprint = fingerprint_hex(result.digest);
    return result;
}

Result<PersonalKey> parse_personal_public_key(std::string_view spki_b64) {
    Result<SecretBytes> der = base64::decode(remove_space(spki_b64).view());
    if (!der) return fail(public_encoding);
    // Strict: trailing or non-canonical bytes would give a digest no private key matches.
    Result<vault_keys::PkeyPtr> key = vault_keys::rsa_public_from_spki(*der);
    if (!key) return fail(public_invalid);
    const std::size_t modulus = vault_keys::modulus_bytes(key->get());
    if (modulus < min_modulus_bytes) return fail(public_too_small);
    if (modulus > max_modulus_bytes) return fail(public_too_large);
    return named(std::move(key).value(), *der);
}

// The base64 text of the key, by the first form the text holds.
static Result<SecretString> private_key_base64(std::string_view text) {
    if (const std::size_t begin = text.find(armor_begin); begin != std::string_view::npos) {
        const std::size_t inside = begin + armor_begin.size();
        const std::size_t end = text.find(armor_end, inside);
        if (end == std::string_view::npos) return fail(armor_incomplete);
        SecretString joined;
        std::string_view rest = text.substr(inside, end - inside);
        while (true) {
            const std::size_t cut = rest.find('\n');
            const std::string_view piece = trim_space(rest.substr(0, cut));
            bool header = false;
            for (std::string_view prefix : armor_header_prefixes)
                header = header || starts_with_ascii_ci(piece, prefix);
            if (!piece.empty() && !header) joined.append(piece);
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        return joined;
    }
    if (const std::size_t begin = text.find(pem_begin); begin != std::string_view::npos) {
        const std::size_t inside = begin + pem_begin.size();
        const std::size_t end = text.find(pem_end, inside);
        if (end == std::string_view::npos) return fail(pem_incomplete);
        return remove_space(text.substr(inside, end - inside));
    }
    return remove_space(text);
}

Result<PersonalKey> parse_personal_private_key(std::string_view text) {
    text = trim_space(text);
    if (text.empty()) return fail(private_empty);
    Result<SecretString> collected = private_key_base64(text);
    if (!collected) return collected.failure();
    Result<SecretBytes> der = base64::decode(collected->view());
    if (!der) return fail(private_encoding);
    Result<vault_keys::PkeyPtr> key = vault_keys::rsa_private_from_pkcs8(*der);
    if (!key) return fail(private_invalid);
    if (vault_keys::modulus_bytes(key->get()) < min_modulus_bytes) return fail(private_too_small);
    Result<std::vector<unsigned char>> spki = vault_keys::spki_der(key->get());
    if (!spki) return fail(private_no_fingerprint);
    return named(std::move(key).value(), *spki);
}

Result<PersonalKey> matching_private_key(std::span<const unsigned char, 32> digest,
                                         std::string_view private_key_text,
                                         std::string_view purpose) {
    const std::string expected = fingerprint_hex(digest);
    if (trim_space(private_key_text).empty())
        return fail("Personal Private Key (" + expected + ") is required to " +
                    std::string(purpose) + ".");
    Result<PersonalKey> key = parse_personal_private_key(private_key_text);
    if (!key) return key.failure();
    if (!digest_eq(key->digest, digest))
        return fail("Wrong Personal Private Key: expected " + expected + ", got " +
                    key->fingerprint + ".");
    return key;
}

} // namespace gwpp::crypto4
