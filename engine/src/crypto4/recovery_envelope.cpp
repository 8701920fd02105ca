/*
 * Seals a file's password so that a secret answer can bring it back, and opens that envelope
 * again. Sealing writes a plain header (tag, optional key digest, iteration count, question, salt,
 * nonces and two RSA-wrapped keys), then appends the layered password. Opening finds the recovery
 * line, reads the same fields at computed offsets, unwraps both keys and takes off the outer layer
 * before deriving keys from the answer. The writer's field order and the reader's offsets are one
 * format and must change together; the oldest tag has a reader of its own.
 */
#include "crypto4/recovery_envelope.hpp"

#include "crypto4/answer.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/layers.hpp"
#include "crypto4/unicode_space.hpp"
#include "crypto4/utf8.hpp"
#include "vault_keys/app_keys.hpp"
#include "vault_keys/base64.hpp"

#include <algorithm>
#include <array>

namespace gwpp::crypto4 {

// Each tag is eight bytes, the closing 0x01 included, and recover_password compares exactly that
// many. The app and personal tags are written below; the legacy one is only read.
static constexpr std::string_view tag_legacy{"GW++RC1\x01", 8};
static constexpr std::string_view tag_app{"GW++RC2\x01", 8};
static constexpr std::string_view tag_personal{"GW++RC3\x01", 8};
static constexpr std::size_t min_question = 3, max_question = 240;
// Counted on the normalised answer, and only when locking; opening just asks for a non-empty one.
static constexpr std::size_t min_answer_at_lock = 2;
// The count is read from the file, so it is checked before any derivation; the upper bound caps
// the work one file can demand.
static constexpr std::uint32_t min_iterations = 100'000, max_iterations = 2'000'000;
// RSA output is as long as the modulus, so 256 to 512 bytes mean keys of 2048 to 4096 bits.
// Envelopes for the app key must have exactly 256.
static constexpr std::size_t wrapped_min = 256, wrapped_max = 512;
static constexpr std::size_t vault_key_bytes = 32;
static constexpr std::string_view line_prefix = "recovery:";

static constexpr const char* question_bounds =
    "Enter a secret question between 3 and 240 characters.";
static constexpr const char* answer_too_short = "Enter a secret answer with at least 2 characters.";
static constexpr const char* wrap_r_failed = "RSA recovery wrap failed: ";
static constexpr const char* wrap_o_failed = "RSA recovery envelope wrap failed: ";
static constexpr SealSentences seal_sentences = {
    "Recovery ChaCha20 encryption failed.", "Recovery CBC encryption failed.",
    "Recovery GCM encryption failed.", "Recovery outer envelope encryption failed."};

static constexpr const char* no_question =
    "This locked file does not have a Secret Recovery Question configured.";
static constexpr const char* enter_answer = "Enter your secret recovery answer.";
static constexpr const char* corrupted = "Recovery metadata is corrupted.";
static constexpr const char* unsupported = "Unsupported recovery metadata format.";
static constexpr const char* bad_iterations = "Invalid recovery derivation parameters.";
static constexpr const char* incomplete_metadata = "Recovery metadata is incomplete.";
static constexpr const char* bad_vault_key = "Invalid recovery vault key.";
static constexpr const char* bad_vault_envelope = "Invalid recovery vault envelope.";
static constexpr const char* unwrap_r_failed = "Could not unwrap recovery vault key.";
static constexpr const char* unwrap_o_failed = "Could not unwrap recovery vault envelope.";
static constexpr const char* invalid_length = "Invalid Length";
static constexpr const char* modified = "Recovery metadata was modified or corrupted.";
static constexpr const char* wrong_answer = "Incorrect recovery answer.";

// Most significant byte first; bits above the width are dropped. With width 2, the value 256 is
// shifted by 8 and then 0, giving the bytes 01 00.
static void put_be(std::vector<unsigned char>& out, std::uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

static void put(std::vector<unsigned char>& out, Bytes field) {
    out.insert(out.end(), field.begin(), field.end());
}

Result<std::vector<unsigned char>> build_recovery_envelope(std::string_view question_text,
                                                           std::string_view answer,
                                                           std::string_view password,
                                                           const PersonalKey* personal_key) {
    const std::string_view question = trim_space(question_text);
    if (question.size() < min_question || question.size() > max_question)
        return fail(question_bounds);
    // Opening normalises in the same way, since the result feeds the key derivation. The length is
    // tested afterwards, so an answer that shrinks below the minimum is refused.
    const SecretString normalized = normalize_answer(answer);
    if (normalized.size() < min_answer_at_lock) return fail(answer_too_short);

    std::array<unsigned char, 32> salt{};
    std::array<unsigned char, 12> n1{}, n3{}, n4{};
    std::array<unsigned char, 16> iv2{};
    // The vault key goes into the layer keys together with the answer, so the answer alone opens
    // nothing. The outer key does not depend on the answer.
    SecretBytes vault_key(vault_key_bytes), outer_key(vault_key_bytes);
    if (!random_bytes(salt) || !random_bytes(n1) || !random_bytes(iv2) || !random_bytes(n3) ||
        !random_bytes(n4) || !random_bytes(vault_key) || !random_bytes(outer_key))
        return fail(random_failed);

    EVP_PKEY* public_key = personal_key ? personal_key->key.get() : nullptr;
    if (!public_key) {
        Result<EVP_PKEY*> app = vault_keys::app_public_key();
        if (!app) return app.failure();
        public_key = *app;
    }
    Result<std::vector<unsigned char>> wrapped_r = rsa_oaep_wrap(public_key, vault_key);
    if (!wrapped_r) return fail(wrap_r_failed + wrapped_r.error());
    Result<std::vector<unsigned char>> wrapped_o = rsa_oaep_wrap(public_key, outer_key);
    if (!wrapped_o) return fail(wrap_o_failed + wrapped_o.error());

    // From here on, order and widths are what recover_password's offsets count on. The question
    // and both wrapped keys each have a two-byte length in front.
    std::vector<unsigned char> envelope;
    put(envelope, bytes_of(personal_key ? tag_personal : tag_app));
    if (personal_key) put(envelope, personal_key->digest);
    put_be(envelope, recovery_iterations, 4);
    put_be(envelope, static_cast<std::uint32_t>(question.size()), 2);
    put(envelope, bytes_of(question));
    for (Bytes field : {Bytes(salt), Bytes(n1), Bytes(iv2), Bytes(n3), Bytes(n4)})
        put(envelope, field);
    put_be(envelope, static_cast<std::uint32_t>(wrapped_r->size()), 2);
    put(envelope, *wrapped_r);
    put_be(envelope, static_cast<std::uint32_t>(wrapped_o->size()), 2);
    put(envelope, *wrapped_o);

    const LayerNonces nonces{n1, iv2, n3, n4};
    Result<LayerKeys> keys = derive_recovery_layer_keys(bytes_of(normalized.view()), salt,
                                                        recovery_iterations, vault_key, nonces);
    if (!keys) return keys.failure();
    // The envelope so far is passed as authenticated data, so a changed question or salt makes
    // opening fail. The sealed bytes are appended only afterwards and have no length field: they
    // run to the end.
    Result<SecretBytes> sealed =
        seal_layers(*keys, outer_key, nonces, envelope, bytes_of(password), seal_sentences);
    if (!sealed) return sealed.failure();
    put(envelope, *sealed);
    return envelope;
}

// Reads big-endian fields at fixed offsets of an envelope whose length the caller checked.
static std::uint32_t be_at(const SecretBytes& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// A view into the buffer: at + length must lie within its size, which the callers' length checks
// establish first.
static Bytes slice(const SecretBytes& bytes, std::size_t at, std::size_t length) {
    return Bytes(bytes).subspan(at, length);
}

static Result<SecretString> utf8_password(Bytes plain) {
    const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (!is_valid_utf8(text)) return fail(wrong_answer);
    return SecretString(text);
}

// The older single-layer envelope, read only.
static Result<SecretString> open_legacy(const SecretBytes& bytes, std::size_t q,
                                        std::uint32_t iterations, const SecretString& answer) {
    // The salt is at base, the nonce at base + 32, the wrapped key's length at base + 44 and the
    // key itself at base + 46, which is 60 + q, hence the first size check.
    const std::size_t base = 14 + q;
    if (!(bytes.size() > 60 + q)) return fail(incomplete_metadata);
    // The sealed part starts at 60 + q + 256 = 316 + q, and its tag takes 16 bytes, so a size
    // above 332 + q leaves at least one byte of ciphertext.
    if (be_at(bytes, base + 44, 2) != wrapped_min || !(bytes.size() > 332 + q))
        return fail(bad_vault_key);
    Result<EVP_PKEY*> private_key = vault_keys::app_private_key();
    if (!private_key) return private_key.failure();
    std::optional<SecretBytes> vault_key =
        rsa_oaep_unwrap(*private_key, slice(bytes, base + 46, wrapped_min));
    if (!vault_key) return fail(unwrap_r_failed);
    Result<SecretBytes> key = derive_legacy_recovery_key(
        bytes_of(answer.view()), slice(bytes, base, 32), iterations, *vault_key);
    if (!key) return key.failure();
    const std::size_t sealed_at = 316 + q;
    std::optional<SecretBytes> plain =
        gcm_open(*key, slice(bytes, base + 32, 12), slice(bytes, 0, sealed_at),
                 slice(bytes, sealed_at, bytes.size() - sealed_at));
    if (!plain) return fail(wrong_answer);
    return utf8_password(*plain);
}

Result<SecretString> recover_password(std::string_view locked_text, std::string_view answer,
                                      std::string_view private_key_text) {
    if (!is_locked(locked_text)) return fail(not_locked);
    std::optional<std::vector<std::string_view>> lines = inner_lines(locked_text);
    std::optional<std::string_view> line;
    // The first line with something after the prefix wins; a bare prefix is passed over.
    for (std::string_view piece : lines.value_or(std::vector<std::string_view>{}))
        if (piece.size() > line_prefix.size() && starts_with_ascii_ci(piece, line_prefix)) {
            line = trim_space(piece.substr(line_prefix.size()));
            break;
        }
    if (!line) return fail(no_question);

    const SecretString normalized = normalize_answer(answer);
    if (normalized.empty()) return fail(enter_answer);
    Result<SecretBytes> decoded = base64::decode(remove_space(*line).view());
    // Fourteen bytes hold the tag (8), the iteration count (4) and the question length (2), so the
    // reads below stay inside. A personal envelope has a 32-byte digest after the tag, hence 46.
    if (!decoded || decoded->size() < 14) return fail(corrupted);
    SecretBytes& bytes = *decoded;

    const std::string_view tag(reinterpret_cast<const char*>(bytes.data()), 8);
    if (tag != tag_legacy && tag != tag_app && tag != tag_personal) return fail(unsupported);
    const bool personal = tag == tag_personal;
    if (personal && bytes.size() < 46) return fail(corrupted);
    const std::size_t shift = personal ? 32 : 0;
    const std::uint32_t iterations = be_at(bytes, 8 + shift, 4);
    if (iterations < min_iterations || iterations > max_iterations) return fail(bad_iterations);
    const std::size_t q = be_at(bytes, 12 + shift, 2);
    // The shift is 0 for this tag, so open_legacy can count from 14 + q.
    if (tag == tag_legacy) return open_legacy(bytes, q, iterations, normalized);

    // The smallest envelope, beside shift and q, is 14 + 86 + 256 + 2 + 256 = 614 bytes of header
    // and more than 32 sealed ones. This also keeps the length read at o_at in range when r is
    // 512.
    if (!(bytes.size() > 646 + shift + q)) return fail(incomplete_metadata);
    // For an app envelope with a 20-byte question, base is 34, r is read at 118 and the wrapped
    // vault key starts at 120; then o_at is 376 and sealed_at is 376 + 2 + 256 = 634.
    const std::size_t base = 14 + shift + q; // the salt
    const std::size_t r = be_at(bytes, base + 84, 2);
    if (r < wrapped_min || r > wrapped_max || (!personal && r != wrapped_min))
        return fail(bad_vault_key);
    const std::size_t o_at = base + 86 + r;
    const std::size_t o = be_at(bytes, o_at, 2);
    const std::size_t sealed_at = o_at + 2 + o;
    // The size is tested again with the real lengths, since wrapped keys longer than 256 bytes
    // move sealed_at beyond what the first check covered.
    if (o < wrapped_min || o > wrapped_max || (!personal && o != wrapped_min) ||
        !(bytes.size() > sealed_at + 32))
        return fail(bad_vault_envelope);

    // Declared outside the block because private_key only borrows from it, and both unwraps below
    // still need the key.
    PersonalKey opener;
    EVP_PKEY* private_key = nullptr;
    if (personal) {
        Result<PersonalKey> key =
            matching_private_key(std::span<const unsigned char, 32>(bytes.data() + 8, 32),
                                 private_key_text, "decrypt recovery metadata");
        if (!key) return key.failure();
        opener = std::move(key).value();
        private_key = opener.key.get();
    } else {
        Result<EVP_PKEY*> app = vault_keys::app_private_key();
        if (!app) return app.failure();
        private_key = *app;
    }
    std::optional<SecretBytes> vault_key = rsa_oaep_unwrap(private_key, slice(bytes, base + 86, r));
    if (!vault_key) return fail(unwrap_r_failed);
    std::optional<SecretBytes> outer_key = rsa_oaep_unwrap(private_key, slice(bytes, o_at + 2, o));
    if (!outer_key) return fail(unwrap_o_failed);
    if (outer_key->size() != vault_key_bytes) return fail(invalid_length);

    const LayerNonces nonces{slice(bytes, base + 32, 12), slice(bytes, base + 44, 16),
                             slice(bytes, base + 60, 12), slice(bytes, base + 72, 12)};
    // The header and the sealed part are neighbours in one buffer without overlap, so opening in
    // place leaves the header intact for the second call.
    const Bytes aad = slice(bytes, 0, sealed_at);
    const MutableBytes sealed = MutableBytes(bytes).subspan(sealed_at);
    // This layer needs no answer, so its failure is reported as changed data, and it comes before
    // the costly derivation.
    Result<std::size_t> inner = open_outer_in_place(*outer_key, nonces.n4, aad, sealed, modified);
    if (!inner) return inner.failure();
    Result<LayerKeys> keys = derive_recovery_layer_keys(
        bytes_of(normalized.view()), slice(bytes, base, 32), iterations, *vault_key, nonces);
    if (!keys) return keys.failure();
    Result<std::size_t> plain =
        open_inner_in_place(*keys, nonces, aad, sealed.first(*inner), wrong_answer);
    if (!plain) return plain.failure();
    return utf8_password(sealed.first(*plain));
}

} // namespace gwpp::crypto4
