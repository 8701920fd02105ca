/*
 * Encrypts, decrypts, hashes and wraps bytes through OpenSSL's EVP calls. The in-place functions
 * do the cipher work; the forms that return a new buffer copy their input, call the in-place one
 * and trim the result. ChaCha20 and CBC decryption of 4 MiB or more are cut into pieces for the
 * worker pool, while CBC encryption and GCM run in one pass. SealStream carries one cipher context
 * across calls: create it, update in order, then finish once. A failed in-place call can leave its
 * buffer partly overwritten, so the contents are usable only after success.
 */
#include "crypto4/primitives.hpp"

#include "common/worker_pool.hpp"
#include "vault_keys/rsa_key.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <tbb/parallel_for.h>
#include <vector>

namespace gwpp::crypto4 {

// Frees the context on every return path of the RSA functions, the failing ones included.
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// EVP update calls take an int length. A larger size gives -1 here, so callers refuse it before a
// cast could turn it negative.
static int int_size(std::size_t n) {
    return n > INT_MAX ? -1 : static_cast<int>(n);
}

// The size test comes first because RAND_bytes takes an int. After false, the contents of out must
// not be used as a key or nonce.
bool random_bytes(std::span<unsigned char> out) {
    return out.size() <= INT_MAX && RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::array<unsigned char, 32> sha256(Bytes data) {
    std::array<unsigned char, 32> digest{};
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    return digest;
}

// The parts are fed one after another with no separator or length, so {"ab", "c"} and {"a", "bc"}
// give the same result. Callers that need them told apart must fix the part lengths or add their
// own framing.
SecretBytes hmac_sha512(Bytes key, std::initializer_list<Bytes> parts) {
    // Fetched once, on the first call, and kept for the life of the process; later calls make only
    // a new context.
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    SecretBytes out(64);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
        hmac ? EVP_MAC_CTX_new(hmac) : nullptr, &EVP_MAC_CTX_free);
    // A writable array, because the parameter constructor takes a non-const char pointer. The size
    // 0 passed with it makes the library measure the string itself.
    char digest[] = "SHA512";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                 OSSL_PARAM_construct_end()};
    std::size_t length = 0;
    // Once ok is false, the && chains skip the remaining library calls, so a null context is never
    // used.
    bool ok = ctx && EVP_MAC_init(ctx.get(), key.data(), key.size(), params) == 1;
    for (Bytes part : parts)
        ok = ok && EVP_MAC_update(ctx.get(), part.data(), part.size()) == 1;
    ok = ok && EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) == 1 &&
         length == out.size();
    // Only allocation can fail here; going on with a zero key would be silently weak.
    if (!ok) throw std::bad_alloc();
    return out;
}

// The library is given no lengths here: it reads as many key and IV bytes as the cipher needs.
// Callers must therefore check both sizes before calling.
static bool cipher_start(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, bool encrypt, Bytes key,
                         Bytes iv) {
    return EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt) == 1;
}

// Large buffers are split over the worker pool where the mode allows it: ChaCha20 is a
// counter mode and CBC decryption needs only the block before each piece, so the pieces give
// the very bytes one pass would.
static constexpr std::size_t parallel_bytes = std::size_t{4} << 20;
// 1 MiB is 65,536 AES blocks or 16,384 ChaCha20 blocks. A size that is not a multiple of 64 would
// make the counter computed for a piece wrong.
static constexpr std::size_t piece_bytes = std::size_t{1} << 20; // whole cipher blocks

// Calls piece(offset, length) for consecutive ranges, possibly on several threads at once, so a
// piece may write only its own range and needs its own cipher context. The count rounds up: 4 MiB
// and 1 byte make five pieces, the last one byte long.
template <typename Piece>
static bool for_each_piece(std::size_t length, Piece piece) {
    const std::size_t pieces = (length + piece_bytes - 1) / piece_bytes;
    // Atomic because several pieces may report failure at the same time. A failure does not stop
    // the other pieces.
    std::atomic<bool> ok = true;
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
            const std::size_t at = k * piece_bytes;
            if (!piece(at, std::min(piece_bytes, length - at))) ok = false;
        });
    });
    return ok;
}

// One run of ChaCha20 starting at the given block counter.
static bool chacha20_run(Bytes key, Bytes nonce, std::uint32_t counter, unsigned char* data,
                         std::size_t length) {
    // The library's IV is the little-endian block counter followed by the 96-bit nonce.
    std::array<unsigned char, 16> iv{};
    // Counter 49,153 is 0xC001 and is stored as 01 C0 00 00.
    for (int i = 0; i < 4; ++i)
        iv[static_cast<std::size_t>(i)] = static_cast<unsigned char>(counter >> (8 * i));
    std::copy(nonce.begin(), nonce.end(), iv.begin() + 4);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    return ctx && cipher_start(ctx.get(), EVP_chacha20(), true, key, iv) &&
           EVP_CipherUpdate(ctx.get(), data, &written, data, static_cast<int>(length)) == 1 &&
           static_cast<std::size_t>(written) == length;
}

// Running it again with the same key and nonce restores the data. For the same reason, two
// messages under one key and nonce would share a keystream, and their XOR would reveal the XOR of
// the texts.
bool chacha20_in_place(Bytes key, Bytes nonce, MutableBytes data) {
    if (key.size() != 32 || nonce.size() != 12 || int_size(data.size()) < 0) return false;
    if (data.size() < parallel_bytes) return chacha20_run(key, nonce, 1, data.data(), data.size());
    return for_each_piece(data.size(), [&](std::size_t at, std::size_t length) {
        // Each block is 64 bytes and the first has counter 1, so the piece at 3 MiB starts at 1 +
        // 3,145,728 / 64 = 49,153. The int limit on the size keeps this far below 32-bit overflow.
        const auto counter = static_cast<std::uint32_t>(1 + at / 64);
        return chacha20_run(key, nonce, counter, data.data() + at, length);
    });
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
    // Padding adds 1 to 16 bytes. For 20 bytes the update writes 16 and the final step 16, giving
    // 32; for 32 bytes it is 32 and 16, giving 48, which is why the buffer needs 16 spare bytes.
    return static_cast<std::size_t>(written + last);
}

// Whole blocks decrypted with no padding handling, chained from iv.
static bool cbc_decrypt_blocks(Bytes key, const unsigned char* iv, unsigned char* data,
                               std::size_t length) {
    // Padding is switched off because only the last piece of the data ends in padding; with it on,
    // the library would hold back the last block of each piece.
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    return ctx && cipher_start(ctx.get(), EVP_aes_256_cbc(), false, key, Bytes(iv, 16)) &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_DecryptUpdate(ctx.get(), data, &written, data, static_cast<int>(length)) == 1 &&
           static_cast<std::size_t>(written) == length;
}

// The pieces' chaining blocks are kept before any piece is decrypted in place; the padding is
// checked as the library's final step checks it.
static std::optional<std::size_t> cbc_decrypt_pieces(Bytes key, Bytes iv, MutableBytes data) {
    // The caller guarantees a non-empty size that is a multiple of 16, which chain[0] and
    // data.back() rely on.
    const std::size_t pieces = (data.size() + piece_bytes - 1) / piece_bytes;
    std::vector<std::array<unsigned char, 16>> chain(pieces);
    std::copy(iv.begin(), iv.end(), chain[0].begin());
    // Piece k chains from the last ciphertext block of piece k - 1. Read later, those 16 bytes
    // might already be plaintext.
    for (std::size_t k = 1; k < pieces; ++k)
        std::copy_n(data.data() + k * piece_bytes - 16, 16, chain[k].begin());
    if (!for_each_piece(data.size(), [&](std::size_t at, std::size_t length) {
            return cbc_decrypt_blocks(key, chain[at / piece_bytes].data(), data.data() + at,
                                      length);
        }))
        return std::nullopt;
    // The last byte gives the padding length, and that many final bytes must all hold it: an
    // ending of 03 03 03 removes three bytes, while 02 03 03 is refused.
    const unsigned pad = data.back();
    if (pad == 0 || pad > 16) return std::nullopt;
    for (std::size_t i = data.size() - pad; i < data.size(); ++i)
        if (data[i] != pad) return std::nullopt;
    return data.size() - pad;
}

// A large size that is not a multiple of 16 takes the single pass, where the library's final step
// rejects the incomplete block.
std::optional<std::size_t> cbc_decrypt_in_place(Bytes key, Bytes iv, MutableBytes data) {
    if (key.size() != 32 || iv.size() != 16 || int_size(data.size()) < 0) return std::nullopt;
    if (data.size() >= parallel_bytes && data.size() % 16 == 0)
        return cbc_decrypt_pieces(key, iv, data);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    if (!ctx || !cipher_start(ctx.get(), EVP_aes_256_cbc(), false, key, iv) ||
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
    // Room for the largest padding; the resize below cuts it to the real length, so 20 bytes of
    // data go from 36 to 32.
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

// The order matters: the cipher is chosen first, then the nonce length, and only then are key and
// nonce loaded. The additional data goes in with a null output pointer, which marks it as
// authenticated but not encrypted, and must precede any payload.
static bool gcm_start(EVP_CIPHER_CTX* ctx, bool encrypt, Bytes key, Bytes nonce, Bytes aad) {
    int ignored = 0;
    return key.size() == 32 && nonce.size() == 12 && int_size(aad.size()) >= 0 &&
           EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
           EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data(), encrypt) == 1 &&
           EVP_CipherUpdate(ctx, nullptr, &ignored, aad.data(), static_cast<int>(aad.size())) == 1;
}

// A nonce must not be used twice with the same key, as that breaks both secrecy and authentication
// in GCM. GCM adds no padding, so 100 bytes stay 100 and the tag fills bytes 100 to 115.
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

// The plaintext is written before the tag is checked, so after false the buffer holds
// unauthenticated bytes that must be discarded. Exactly 16 bytes is a valid size: an empty payload
// with its tag.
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

std::optional<SealStream> SealStream::cbc(Bytes key, Bytes iv) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || key.size() != 32 || iv.size() != 16 ||
        !cipher_start(ctx.get(), EVP_aes_256_cbc(), true, key, iv))
        return std::nullopt;
    return SealStream(std::move(ctx), false);
}

// All additional data is taken here; update accepts payload only.
std::optional<SealStream> SealStream::gcm(Bytes key, Bytes nonce, Bytes aad) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !gcm_start(ctx.get(), true, key, nonce, aad)) return std::nullopt;
    return SealStream(std::move(ctx), true);
}

// For CBC, pieces before the last should be whole 16-byte blocks. After a 10-byte piece, another
// 10 bytes would produce 16 bytes of output, more than that piece holds.
std::optional<std::size_t> SealStream::update(unsigned char* data, std::size_t length) {
    int written = 0;
    if (int_size(length) < 0 ||
        EVP_EncryptUpdate(ctx_.get(), data, &written, data, static_cast<int>(length)) != 1)
        return std::nullopt;
    return static_cast<std::size_t>(written);
}

// CBC padding always yields one last block, even when the input ended on a block boundary. GCM has
// nothing left to write, so out receives the tag instead.
bool SealStream::finish(unsigned char* out) {
    int last = 0;
    if (EVP_EncryptFinal_ex(ctx_.get(), out, &last) != 1) return false;
    if (!gcm_) return last == 16;
    return last == 0 &&
           EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, gcm_tag_bytes, out) == 1;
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

// Shared by wrap and unwrap because both sides must use the same padding and digests. The padding
// mode is set first, as the OAEP settings depend on it.
static bool oaep_setup(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1;
}

// The first encrypt call, with a null output, only asks for the size. OAEP with SHA-256 costs 66
// bytes, so a 2048-bit key gives 256 bytes of output and takes at most 190 of input; longer data
// fails.
Result<std::vector<unsigned char>> rsa_oaep_wrap(EVP_PKEY* public_key, Bytes data) {
    // Drops errors left by earlier calls, so they are not mistaken for the cause of a failure
    // here.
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
        // The size query gives an upper bound, and the real call sets the actual length: with a
        // 2048-bit key, a wrapped 32-byte secret can go from 256 down to 32.
        SecretBytes out(length);
        if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, wrapped.data(), wrapped.size()) == 1) {
            out.resize(length);
            result = std::move(out);
        }
    }
    // Every failure gives the same empty result, and its error entries are removed so that they do
    // not surface in a later, unrelated call.
    ERR_clear_error();
    return result;
}

} // namespace gwpp::crypto4
