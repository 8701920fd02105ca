/*
 * Builds RSA keys with OpenSSL and renders them as DER, Base64, PEM and armoured text. test_key
 * makes a full key pair, encodes it three ways into a TestKey and keeps that for the rest of the
 * process, while TestKey derives its text forms from the stored bytes on each call.
 * quick_public_spki_b64 stays outside that cache and builds a public half only, sharing just the
 * Base64 step.
 */
#pragma once
// Personal RSA keys made on the spot for tests, in the forms the page hands over.

#include "vault_keys/base64.hpp"
#include "vault_keys/rsa_key.hpp"

#include <map>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <string>

namespace gwpp::testing {

struct TestKey {
    std::string spki_der;
    std::string pkcs8_der;
    std::string pkcs1_der;

    std::string spki_b64() const { return b64(spki_der); }
    std::string pkcs8_b64() const { return b64(pkcs8_der); }
    std::string pem() const { return wrapped("PRIVATE KEY", pkcs8_der); }
    std::string pkcs1_pem() const { return wrapped("RSA PRIVATE KEY", pkcs1_der); }
    // The headers go in verbatim between the BEGIN line and the body, so a caller must end each
    // one, and any blank line after them, with its own newline.
    std::string armor(const std::string& headers = "") const {
        return "-----BEGIN GLYPHWICK++ PERSONAL VAULT PRIVATE KEY-----\n" + headers +
               lines(pkcs8_b64()) + "-----END GLYPHWICK++ PERSONAL VAULT PRIVATE KEY-----\n";
    }

    static std::string b64(const std::string& der) {
        return base64::encode({reinterpret_cast<const unsigned char*>(der.data()), der.size()});
    }
    // Breaks text into lines of at most 64 characters, each ended by a newline: 130 characters
    // give lines of 64, 64 and 2. Empty text gives no line at all.
    static std::string lines(const std::string& text) {
        std::string out;
        for (std::size_t at = 0; at < text.size(); at += 64)
            out += text.substr(at, 64) + "\n";
        return out;
    }
    static std::string wrapped(const std::string& label, const std::string& der) {
        return "-----BEGIN " + label + "-----\n" + lines(b64(der)) + "-----END " + label +
               "-----\n";
    }
};

// One key per size for the whole test program: making large keys is slow.
inline const TestKey& test_key(unsigned bits, int which = 0) {
    static std::map<std::pair<unsigned, int>, TestKey> made;
    auto found = made.find({bits, which});
    if (found != made.end()) return found->second;
    vault_keys::PkeyPtr key(EVP_RSA_gen(bits));
    TestKey out;
    const auto der = [&](auto encode) {
        // Must start as null: that tells the i2d functions to allocate the buffer themselves,
        // which is then freed here with OPENSSL_free.
        unsigned char* bytes = nullptr;
        const int n = encode(key.get(), &bytes);
        std::string text(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(n));
        OPENSSL_free(bytes);
        return text;
    };
    out.spki_der = der([](EVP_PKEY* k, unsigned char** p) { return i2d_PUBKEY(k, p); });
    // For an RSA key this writes the traditional PKCS#1 structure, without the algorithm wrapper
    // that PKCS#8 adds.
    out.pkcs1_der = der([](EVP_PKEY* k, unsigned char** p) { return i2d_PrivateKey(k, p); });
    out.pkcs8_der = der([](EVP_PKEY* k, unsigned char** p) {
        PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(k);
        const int n = i2d_PKCS8_PRIV_KEY_INFO(info, p);
        PKCS8_PRIV_KEY_INFO_free(info);
        return n;
    });
    return made.emplace(std::pair{bits, which}, std::move(out)).first->second;
}

// The SPKI of a public key whose modulus is merely a random odd number of that size: enough
// for the reader's size checks, instant to make.
inline std::string quick_public_spki_b64(unsigned bits) {
    BIGNUM* n = BN_new();
    BIGNUM* e = BN_new();
    // Setting the top bit makes the modulus exactly the asked number of bits long.
    BN_rand(n, static_cast<int>(bits), BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
    BN_set_word(e, 65537);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    // The builder holds only pointers to n and e until this call copies their values, so both must
    // live at least this long.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    std::string text(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return TestKey::b64(text);
}

} // namespace gwpp::testing
