/*
 * Hands out the application's pepper and RSA keys from one process-wide set of loaded material.
 * The three getters go through material(), which holds a mutex while load() reads the stored form,
 * unmasks and parses both keys, checks that they belong together and tests the pepper's length.
 * Parsed keys are kept and lent out as raw pointers, whereas the pepper is assembled again on each
 * request. A fragment that cannot be decoded ends the process instead of returning a failure.
 */
#include "vault_keys/app_keys.hpp"

#include "vault_keys/assemble.hpp"
#include "vault_keys/key_material.hpp"
#include "vault_keys/rsa_key.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace gwpp::vault_keys {

static constexpr std::size_t app_modulus_bytes = 256;

struct LoadedMaterial {
    StoredKeyMaterial stored; // the pepper is unmasked only for one derivation at a time
    PkeyPtr public_key;
    PkeyPtr private_key;
};

// With unavailable, each getter supplies its own message; with sentence, the text from load() is
// passed on.
enum class Lack { unavailable, sentence };
struct LoadFailure {
    Lack lack;
    std::string sentence;
};

// A stored fragment that is not base64 means the setting itself is broken: stop at once.
[[noreturn]] static void stop_engine(const std::string& sentence) {
    std::fwrite(sentence.data(), 1, sentence.size(), stderr);
    // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
    // flushed first.
    std::fflush(stderr);
    std::_Exit(1);
}

static SecretBytes assemble_or_stop(std::span<const SecretString> fragments,
                                    std::span<const unsigned char, mask_bytes> mask) {
    Result<SecretBytes> bytes = assemble_shards(fragments, mask);
    if (!bytes) stop_engine(bytes.error());
    return std::move(bytes).value();
}

static std::variant<LoadedMaterial, LoadFailure> load() {
    std::optional<StoredKeyMaterial> stored = read_key_material();
    if (!stored) return LoadFailure{Lack::unavailable, {}};
    LoadedMaterial loaded{std::move(*stored), nullptr, nullptr};

    const SecretBytes public_der = assemble_or_stop(loaded.stored.public_key, loaded.stored.mask_a);
    Result<PkeyPtr> public_key = rsa_public_from_spki(public_der);
    if (!public_key) return LoadFailure{Lack::sentence, public_key.error()};

    // The private key has its own mask, mask_b; the public key and the pepper share mask_a.
    const SecretBytes private_der =
        assemble_or_stop(loaded.stored.private_key, loaded.stored.mask_b);
    Result<PkeyPtr> private_key = rsa_private_from_pkcs8(private_der);
    if (!private_key) return LoadFailure{Lack::sentence, private_key.error()};

    // Files sealed to a key that is not the other half of the pair could never be opened.
    Result<std::vector<unsigned char>> private_public_part = spki_der(private_key->get());
    // The public half derived from the private key must equal the stored DER byte for byte. A
    // 2041-bit modulus also fills 256 bytes, so the bit count is checked as well.
    if (!private_public_part ||
        *private_public_part != std::vector<unsigned char>(public_der.begin(), public_der.end()) ||
        modulus_bytes(public_key->get()) != app_modulus_bytes ||
        EVP_PKEY_get_bits(public_key->get()) != 2048)
        return LoadFailure{Lack::sentence, not_one_pair};

    // Assembled here only to check its length; vault_pepper() relies on this and does not test it
    // again.
    const SecretBytes pepper = assemble_or_stop(loaded.stored.pepper, loaded.stored.mask_a);
    if (pepper.size() != pepper_bytes) return LoadFailure{Lack::unavailable, {}};

    loaded.public_key = std::move(public_key).value();
    loaded.private_key = std::move(private_key).value();
    return loaded;
}

// Built on the first successful request and kept; a failed build is tried again next time.
static std::variant<LoadedMaterial*, LoadFailure> material() {
    static std::mutex guard;
    static std::optional<LoadedMaterial> kept;
    // Held during load() too, so concurrent first callers wait for one build instead of each
    // making their own.
    std::lock_guard lock(guard);
    if (!kept) {
        std::variant<LoadedMaterial, LoadFailure> built = load();
        if (auto* failure = std::get_if<LoadFailure>(&built)) return std::move(*failure);
        kept.emplace(std::move(std::get<LoadedMaterial>(built)));
    }
    // The pointer stays valid after the lock is released because kept is never reset or replaced
    // once filled.
    return &*kept;
}

static Failure failure_for(const LoadFailure& failure, const char* unavailable) {
    return fail(failure.lack == Lack::unavailable ? std::string(unavailable) : failure.sentence);
}

Result<SecretBytes> vault_pepper() {
    auto got = material();
    if (auto* failure = std::get_if<LoadFailure>(&got)) return failure_for(*failure, unable_pepper);
    const StoredKeyMaterial& stored = std::get<LoadedMaterial*>(got)->stored;
    return assemble_or_stop(stored.pepper, stored.mask_a);
}

// The key is borrowed: the kept material still owns it, so callers must not free it.
Result<EVP_PKEY*> app_public_key() {
    auto got = material();
    if (auto* failure = std::get_if<LoadFailure>(&got))
        return failure_for(*failure, unable_public_key);
    return std::get<LoadedMaterial*>(got)->public_key.get();
}

Result<EVP_PKEY*> app_private_key() {
    auto got = material();
    if (auto* failure = std::get_if<LoadFailure>(&got))
        return failure_for(*failure, unable_private_key);
    return std::get<LoadedMaterial*>(got)->private_key.get();
}

} // namespace gwpp::vault_keys
