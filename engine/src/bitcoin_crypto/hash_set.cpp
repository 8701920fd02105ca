/*
 * Decodes the input to bytes once, then derives every digest from them. The plain hashes are made
 * for each request, HMAC and PBKDF2 only when their key or salt is present. The first failure ends
 * the command without a partial reply.
 */
#include "bitcoin_crypto/bitcoin_crypto.hpp"
#include "bitcoin_crypto/digests.hpp"
#include "wire/elapsed_ms.hpp"

#include <algorithm>

namespace gwpp::bitcoin_crypto {

static constexpr std::string_view hex_encoding = "hex";
static constexpr unsigned default_iterations = 2048;
static constexpr unsigned min_iterations = 1;
static constexpr unsigned max_iterations = 2'000'000;
static constexpr std::size_t default_output_bytes = 64;
static constexpr std::size_t min_output_bytes = 1;
static constexpr std::size_t max_output_bytes = 256;
static constexpr std::string_view bad_iterations =
    "PBKDF2 iterations must be between 1 and 2,000,000.";
static constexpr std::string_view bad_output_length =
    "PBKDF2 output length must be between 1 and 256 bytes.";

Result<BtcHashReply> btc_hash(const BtcHashRequest& request) {
    MonotonicTime start = monotonic_now();
    SecretBytes input;
    // Any other encoding value means the text's own UTF-8 bytes are hashed.
    if (request.input_encoding == hex_encoding) {
        auto decoded = decode_hex(request.input.view());
        if (!decoded) return decoded.failure();
        input = std::move(*decoded);
    } else {
        Bytes text = bytes_of(request.input.view());
        input.assign(text.begin(), text.end());
    }

    BtcHashReply reply;
    auto single = sha256(input);
    // Reuses the first digest, which hash160 below needs as well.
    auto twice = sha256(single);
    reply.sha256 = lower_hex(single);
    reply.double_sha256 = lower_hex(twice);
    // Reversed in place, so double_sha256 must already have been written.
    std::reverse(twice.begin(), twice.end());
    reply.txid_reversed = lower_hex(twice);
    reply.ripemd160 = lower_hex(ripemd160(input));
    reply.hash160 = lower_hex(ripemd160(single));

    // The key is taken as text even when the input is hex. A key that is present but empty still
    // gives an HMAC.
    if (request.hmac_key)
        reply.hmac_sha512 = lower_hex(hmac_sha512(bytes_of(request.hmac_key->view()), input));

    if (request.pbkdf2_salt) {
        // The limits are checked only when a salt is given; without one, an out-of-range count
        // goes unnoticed.
        unsigned iterations = request.pbkdf2_iterations.value_or(default_iterations);
        if (iterations < min_iterations || iterations > max_iterations)
            return fail(std::string(bad_iterations));
        std::size_t length = request.pbkdf2_bytes.value_or(default_output_bytes);
        if (length < min_output_bytes || length > max_output_bytes)
            return fail(std::string(bad_output_length));
        // The input serves as the password. The default 64 bytes become 128 hex digits.
        reply.pbkdf2_sha512 =
            lower_hex(pbkdf2_sha512(input, bytes_of(*request.pbkdf2_salt), iterations, length));
    }
    reply.elapsed_ms = elapsed_ms_since(start);
    return reply;
}

} // namespace gwpp::bitcoin_crypto
