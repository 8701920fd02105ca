#include "crypto4/layers.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace gwpp::crypto4 {

// The bytes a sealing stage has finished, and whether it has stopped, in one word, so that the
// stage after it can wait for either.
class Progress {
public:
    void publish(std::size_t ready, bool stopped) {
        word_.store(ready << 1 | (stopped ? 1 : 0), std::memory_order_release);
        word_.notify_all();
    }
    // Waits until more than `seen` bytes are ready or the stage has stopped.
    std::size_t wait_past(std::size_t seen, bool& stopped) {
        std::uint64_t word = word_.load(std::memory_order_acquire);
        while ((word >> 1) == seen && (word & 1) == 0) {
            word_.wait(word, std::memory_order_acquire);
            word = word_.load(std::memory_order_acquire);
        }
        stopped = (word & 1) != 0;
        return word >> 1;
    }

private:
    std::atomic<std::uint64_t> word_{0};
};

static constexpr std::size_t stage_piece = std::size_t{1} << 20;

// CBC over data[0, length), published piece by piece; the padded length, or nothing.
static std::optional<std::size_t> cbc_stage(SealStream& cbc, unsigned char* data,
                                            std::size_t length, Progress& out) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < length; at += stage_piece) {
        std::optional<std::size_t> n = cbc.update(data + at, std::min(stage_piece, length - at));
        if (!n) break;
        written += *n;
        out.publish(written, false);
    }
    const bool ok = written == length / 16 * 16 && cbc.finish(data + written);
    if (ok) written += 16;
    out.publish(written, true);
    return ok ? std::optional(written) : std::nullopt;
}

// A GCM layer following the stage before it: seals the `length` bytes that stage gives, then
// writes its tag after them.
static bool gcm_stage(SealStream& gcm, unsigned char* data, std::size_t length, Progress& in,
                      Progress& out) {
    std::size_t at = 0;
    bool stopped = false;
    while (at < length) {
        const std::size_t ready = std::min(length, in.wait_past(at, stopped));
        if (ready == at) break; // the stage before stopped short
        const std::size_t end = std::min(ready, at + stage_piece);
        if (gcm.update(data + at, end - at) != end - at) break;
        at = end;
        out.publish(at, false);
    }
    const bool ok = at == length && gcm.finish(data + length);
    out.publish(ok ? length + gcm_tag_bytes : at, true);
    return ok;
}

// Layers 2 to 4 of a long payload side by side: each GCM layer on a thread of its own, a piece
// behind the layer before it. Every layer sees its input in one pass's order.
static Result<std::size_t> seal_in_stages(const LayerKeys& keys, Bytes outer_key,
                                          const LayerNonces& nonces, Bytes aad, MutableBytes body,
                                          std::size_t payload, const SealSentences& sentences) {
    std::optional<SealStream> cbc = SealStream::cbc(keys.k2, nonces.iv2);
    if (!cbc) return fail(sentences.layer2);
    std::optional<SealStream> gcm3 = SealStream::gcm(keys.k3, nonces.n3, aad);
    if (!gcm3) return fail(sentences.layer3);
    std::optional<SealStream> gcm4 = SealStream::gcm(outer_key, nonces.n4, aad);
    if (!gcm4) return fail(sentences.layer4);
    const std::size_t padded = payload / 16 * 16 + 16;
    Progress layer2, layer3, layer4;
    bool sealed3 = false, sealed4 = false;
    std::optional<std::size_t> written;
    {
        std::jthread third(
            [&] { sealed3 = gcm_stage(*gcm3, body.data(), padded, layer2, layer3); });
        // Should the next thread not start, the one above is told to stop rather than wait.
        struct StopUnlessStarted {
            Progress& progress;
            bool started = false;
            ~StopUnlessStarted() {
                if (!started) progress.publish(0, true);
            }
        } stop{layer2};
        std::jthread fourth([&] {
            sealed4 = gcm_stage(*gcm4, body.data(), padded + gcm_tag_bytes, layer3, layer4);
        });
        stop.started = true;
        written = cbc_stage(*cbc, body.data(), payload, layer2);
    }
    if (!written) return fail(sentences.layer2);
    if (!sealed3) return fail(sentences.layer3);
    if (!sealed4) return fail(sentences.layer4);
    return *written;
}

Result<std::size_t> seal_in_place(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                  MutableBytes buffer, std::size_t from, std::size_t payload,
                                  const SealSentences& sentences) {
    const Bytes aad = buffer.first(from);
    const MutableBytes body = buffer.subspan(from, payload + sealing_overhead);
    if (!chacha20_in_place(keys.k1, nonces.n1, body.first(payload))) return fail(sentences.layer1);
    if (payload >= long_payload) {
        Result<std::size_t> padded =
            seal_in_stages(keys, outer_key, nonces, aad, body, payload, sentences);
        if (!padded) return padded.failure();
        return *padded + 2 * gcm_tag_bytes;
    }
    std::optional<std::size_t> padded = cbc_encrypt_in_place(keys.k2, nonces.iv2, body, payload);
    if (!padded) return fail(sentences.layer2);
    if (!gcm_seal_in_place(keys.k3, nonces.n3, aad, body, *padded)) return fail(sentences.layer3);
    if (!gcm_seal_in_place(outer_key, nonces.n4, aad, body, *padded + gcm_tag_bytes))
        return fail(sentences.layer4);
    return *padded + 2 * gcm_tag_bytes;
}

Result<SecretBytes> seal_layers(const LayerKeys& keys, Bytes outer_key, const LayerNonces& nonces,
                                Bytes aad, Bytes payload, const SealSentences& sentences) {
    SecretBytes buffer;
    buffer.reserve(aad.size() + payload.size() + sealing_overhead);
    buffer.insert(buffer.end(), aad.begin(), aad.end());
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    buffer.resize(buffer.size() + sealing_overhead);
    Result<std::size_t> sealed =
        seal_in_place(keys, outer_key, nonces, buffer, aad.size(), payload.size(), sentences);
    if (!sealed) return sealed.failure();
    const auto from = buffer.begin() + static_cast<std::ptrdiff_t>(aad.size());
    return SecretBytes(from, from + static_cast<std::ptrdiff_t>(*sealed));
}

Result<std::size_t> open_outer_in_place(Bytes outer_key, Bytes nonce, Bytes aad,
                                        MutableBytes sealed, const char* sentence) {
    if (!gcm_open_in_place(outer_key, nonce, aad, sealed)) return fail(sentence);
    return sealed.size() - gcm_tag_bytes;
}

Result<std::size_t> open_inner_in_place(const LayerKeys& keys, const LayerNonces& nonces, Bytes aad,
                                        MutableBytes sealed, const char* sentence) {
    if (!gcm_open_in_place(keys.k3, nonces.n3, aad, sealed)) return fail(sentence);
    std::optional<std::size_t> length =
        cbc_decrypt_in_place(keys.k2, nonces.iv2, sealed.first(sealed.size() - gcm_tag_bytes));
    if (!length) return fail(sentence);
    if (!chacha20_in_place(keys.k1, nonces.n1, sealed.first(*length))) throw std::bad_alloc();
    return *length;
}

} // namespace gwpp::crypto4
