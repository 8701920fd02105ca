#pragma once
// Personal vault keys: the public key a file is sealed to (base64 of its SPKI DER) and the
// private key that opens it (armor block, PKCS#8 PEM or bare base64), named by the SHA-256
// digest of the SPKI DER and shown as a fingerprint text.

#include "common/result.hpp"
#include "vault_keys/rsa_key.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace gwpp::crypto4 {

using KeyDigest = std::array<unsigned char, 32>;

struct PersonalKey {
    vault_keys::PkeyPtr key;
    KeyDigest digest{};
    std::string fingerprint;
};

Result<PersonalKey> parse_personal_public_key(std::string_view spki_b64);
Result<PersonalKey> parse_personal_private_key(std::string_view text);

// The private key for a file or envelope sealed to `digest`. Without a key the sentence
// says what it is required to do (`purpose`, e.g. "unlock this file").
Result<PersonalKey> matching_private_key(std::span<const unsigned char, 32> digest,
                                         std::string_view private_key_text,
                                         std::string_view purpose);

// "GWPP-K-" and 16 upper-case hex digits per 8-byte group, the four groups joined by "-".
std::string fingerprint_hex(std::span<const unsigned char, 32> digest);

// Examines all 32 bytes whatever they hold.
bool digest_eq(std::span<const unsigned char, 32> a, std::span<const unsigned char, 32> b);

} // namespace gwpp::crypto4
