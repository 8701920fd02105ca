/*
 * Opens a locked file with its password and, for version 3, a personal private key. The
 * RSA-wrapped outer key removes the outer layer, keys derived from the password remove the inner
 * ones in the same buffer, and the result is returned as plain text or parsed as a bundle. For
 * long files the slow derivation runs beside this work on inputs peeked from the text, and is
 * repeated if the parsed header disagrees.
 */
#include "common/worker_pool.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/container.hpp"
#include "crypto4/crypto4.hpp"
#include "crypto4/image_cards.hpp"
#include "crypto4/layers.hpp"
#include "crypto4/personal_key.hpp"
#include "crypto4/unlock_succeeds.hpp"
#include "crypto4/utf8.hpp"
#include "vault_keys/app_keys.hpp"
#include "wire/bundle.hpp"

#include <future>

namespace gwpp::crypto4 {

static constexpr const char* enter_password = "Enter the password to unlock this file.";
static constexpr const char* app_unwrap_failed =
    "This file could not be unwrapped by this Glyphwick++ vault key.";
static constexpr const char* invalid_length = "Invalid Length";
static constexpr const char* modified = "This locked file was modified or corrupted.";
static constexpr const char* wrong_password = "Incorrect password or corrupted locked file.";
static constexpr const char* not_utf8 = "Incorrect password or invalid UTF-8 plaintext.";
static constexpr const char* bad_bundle = "This locked file bundle is damaged or corrupted.";
static constexpr std::size_t outer_key_bytes = 32;

Result<Unlocked> unlock(std::string_view text, const SecretString& password,
                        const std::optional<SecretString>& private_key) {
    if (password.empty()) return fail(enter_password);
    if (!is_locked(text)) return fail(not_locked);
    // A long file's keys are derived on a thread of its own from the front of its body, beside
    // the decoding, the key unwrap and the outer layer; the outcomes are still looked at in the
    // same order.
    const bool long_file = text.size() >= long_payload;
    const std::optional<LockedFileHeader> front = long_file ? peek_key_inputs(text) : std::nullopt;
    // The inputs are copied into the task, but the password is held by reference. That holds up on
    // early returns too, because a future from std::async waits in its destructor for a started
    // task.
    const auto derive_from = [&password](const LockedFileHeader& inputs, std::launch when) {
        return std::async(when, [&password, inputs] {
            return derive_layer_keys(bytes_of(password.view()), inputs.salt, inputs.iterations,
                                     inputs.nonces());
        });
    };
    std::future<Result<LayerKeys>> derived;
    if (front) derived = derive_from(*front, std::launch::async);
    Result<LockedFile> file = parse_locked_file(text);
    if (!file) return file.failure();
    const LockedFileHeader& header = file->header;
    // The peeked values are only a guess until the whole file is parsed; one difference discards
    // the keys. Assigning the new future first waits for the old task. A short file gets a
    // deferred task, which does not run until get() is called.
    if (!front || front->iterations != header.iterations || front->salt != header.salt ||
        front->n1 != header.n1 || front->iv2 != header.iv2 || front->n3 != header.n3)
        derived = derive_from(header, long_file ? std::launch::async : std::launch::deferred);

    std::optional<SecretBytes> outer_key;
    if (header.version == 3) {
        // Every personal file needs its private key, whatever its key-mode line says.
        Result<PersonalKey> key = matching_private_key(
            header.key_digest, private_key ? private_key->view() : "", "unlock this file");
        if (!key) return key.failure();
        outer_key = rsa_oaep_unwrap(key->key.get(), header.wrapped_key);
        if (!outer_key)
            return fail("This file could not be unwrapped by Personal Private Key " +
                        key->fingerprint + ".");
    } else {
        Result<EVP_PKEY*> app = vault_keys::app_private_key();
        if (!app) return app.failure();
        outer_key = rsa_oaep_unwrap(*app, header.wrapped_key);
        if (!outer_key) return fail(app_unwrap_failed);
    }
    if (outer_key->size() != outer_key_bytes) return fail(invalid_length);

    // The outer layer first: a changed file fails before any password work.
    Result<std::size_t> inner =
        open_outer_in_place(*outer_key, header.n4, file->header_bytes(), file->sealed(), modified);
    if (!inner) return inner.failure();
    // Waits for the thread of a long file, or runs the deferred derivation here, so a short file
    // that failed above has cost no derivation.
    Result<LayerKeys> keys = derived.get();
    if (!keys) return keys.failure();
    Result<std::size_t> plain = open_inner_in_place(*keys, header.nonces(), file->header_bytes(),
                                                    file->sealed().first(*inner), wrong_password);
    if (!plain) return plain.failure();
    // A view into the file's own buffer, where the layers were opened in place; it is valid only
    // while file lives.
    const std::string_view plaintext(reinterpret_cast<const char*>(file->sealed().data()), *plain);
    if (!is_valid_utf8(plaintext)) return fail(not_utf8);

    Unlocked unlocked;
    // Version 2 is always a bundle, version 3 only with its flag set; other versions hold plain
    // text.
    const bool bundle =
        header.version == 2 || (header.version == 3 && (header.flags & flag_bundle) != 0);
    if (!bundle) {
        // Reserving first means that the memory given to touch_in_pool is the same memory that
        // assign then fills.
        if (long_file) {
            unlocked.text.reserve(plaintext.size());
            touch_in_pool(unlocked.text.data(), unlocked.text.capacity());
        }
        unlocked.text.assign(plaintext);
        return unlocked;
    }
    Result<DecryptedBundleJson> read = wire::parse_decrypted_bundle(plaintext);
    // The parser's own error is replaced by one fixed sentence.
    if (!read) return fail(bad_bundle);
    unlocked.text = std::move(read->text);
    unlocked.image_cards = collect_image_cards(read->image_cards);
    unlocked.has_bundle = true;
    return unlocked;
}

// Runs the full unlock, derivation included, so a check costs as much as a real opening.
Result<SecretString> unlock_succeeds(const SecretString& text, const SecretString& password) {
    Result<Unlocked> unlocked = unlock(text, password, std::nullopt);
    if (!unlocked) return unlocked.failure();
    return std::move(unlocked->text);
}

} // namespace gwpp::crypto4
