#include "common/worker_pool.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/container.hpp"
#include "crypto4/crypto4.hpp"
#include "crypto4/image_cards.hpp"
#include "crypto4/layers.hpp"
#include "crypto4/personal_key.hpp"
#include "crypto4/recovery_envelope.hpp"
#include "crypto4/unicode_space.hpp"
#include "vault_keys/app_keys.hpp"
#include "vault_keys/base64.hpp"
#include "wire/bundle.hpp"

#include <algorithm>
#include <array>
#include <future>

namespace gwpp::crypto4 {

static constexpr const char* enter_password = "Enter a password to lock this file.";
static constexpr const char* already_locked =
    "This file is already locked with Glyphwick++ Vezizodozizi +4.";
static constexpr const char* wrap_failed = "RSA-2048 wrap failed: ";
static constexpr SealSentences seal_sentences = {
    "Layer 1 ChaCha20 encryption failed.", "Layer 2 AES-CBC encryption failed.",
    "Layer 3 AES-GCM encryption failed.", "Layer 4 outer encryption failed."};
static constexpr std::size_t outer_key_bytes = 32;

Result<std::string> lock(std::string_view text, const SecretString& password,
                         const ImageCards& image_cards,
                         const std::optional<RecoveryInput>& recovery,
                         const std::optional<PersonalKeyLockInput>& personal_key) {
    if (password.empty()) return fail(enter_password);
    if (is_locked(text)) return fail(already_locked);

    const ImageCards cards = collect_image_cards(image_cards);
    const SecretString bundle =
        cards.empty() ? SecretString() : wire::write_decrypted_bundle(text, cards);
    const Bytes payload = bytes_of(cards.empty() ? text : bundle.view());

    LockedFileHeader header;
    header.version = cards.empty() ? 1 : 2;
    std::optional<PersonalKey> personal;
    if (personal_key && !trim_space(personal_key->spki_b64).empty()) {
        Result<PersonalKey> parsed = parse_personal_public_key(personal_key->spki_b64);
        if (!parsed) return parsed.failure();
        personal = std::move(parsed).value();
        header.version = 3;
        header.flags = static_cast<std::uint8_t>(
            (cards.empty() ? 0 : flag_bundle) |
            (personal_key->require_private_key ? flag_require_private_key : 0));
        header.key_digest = personal->digest;
    }

    // The envelope draws its random values before the file's own.
    std::optional<std::string> recovery_base64;
    if (recovery) {
        Result<std::vector<unsigned char>> envelope =
            build_recovery_envelope(recovery->question, recovery->answer.view(), password.view(),
                                    personal ? &*personal : nullptr);
        if (!envelope) return envelope.failure();
        recovery_base64 = base64::encode(*envelope);
    }

    // The application key is looked up before the derivation, so a missing setting is
    // reported as the missing key rather than as the missing pepper.
    EVP_PKEY* public_key = personal ? personal->key.get() : nullptr;
    if (!public_key) {
        Result<EVP_PKEY*> app = vault_keys::app_public_key();
        if (!app) return app.failure();
        public_key = *app;
    }

    SecretBytes outer_key(outer_key_bytes);
    if (!random_bytes(header.salt) || !random_bytes(header.n1) || !random_bytes(header.iv2) ||
        !random_bytes(header.n3) || !random_bytes(header.n4) || !random_bytes(outer_key))
        return fail(random_failed);
    // A long payload's keys are derived on a thread of their own while its blocks are filled;
    // the outcomes are still looked at in the same order.
    const bool long_text = payload.size() >= long_payload;
    std::future<Result<LayerKeys>> derived =
        std::async(long_text ? std::launch::async : std::launch::deferred, [&] {
            return derive_layer_keys(bytes_of(password.view()), header.salt, header.iterations,
                                     header.nonces());
        });

    Result<std::vector<unsigned char>> wrapped = rsa_oaep_wrap(public_key, outer_key);
    if (wrapped) header.wrapped_key = std::move(wrapped).value();

    ArmorFields fields;
    fields.version = header.version;
    if (personal) fields.key_id = personal->fingerprint;
    fields.require_private_key = personal_key && personal_key->require_private_key;
    fields.recovery_base64 = std::move(recovery_base64);

    const std::vector<unsigned char> head = encode_header(header);
    UnsetSecretBytes container(head.size() + payload.size() + sealing_overhead);
    std::copy(head.begin(), head.end(), container.begin());
    std::future<std::string> locked_text;
    if (long_text) {
        // The pool leaves room for the derivation, then for the layers' three serial stages.
        copy_in_pool(container.data() + head.size(), payload.data(), payload.size(), 1);
        locked_text = std::async(std::launch::async,
                                 [&] { return locked_text_block(fields, container.size(), 3); });
    } else {
        std::copy(payload.begin(), payload.end(), container.begin() + head.size());
    }

    Result<LayerKeys> keys = derived.get();
    if (!keys) return keys.failure();
    if (!wrapped) return fail(wrap_failed + wrapped.error());
    Result<std::size_t> sealed = seal_in_place(*keys, outer_key, header.nonces(), container,
                                               head.size(), payload.size(), seal_sentences);
    if (!sealed) return sealed.failure();
    container.resize(head.size() + *sealed);
    return assemble_locked_text(fields, container, long_text ? locked_text.get() : std::string());
}

} // namespace gwpp::crypto4
