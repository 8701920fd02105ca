/*
 * Writes the binary header of a locked file and reads it back from the locked text. The encoder
 * and both readers rely on one field order, so a change to one must be made in all three. The full
 * reader decodes the whole body and stops at the first failed check, which decides the sentence
 * the caller gets. The short reader decodes just the front and returns nothing on trouble, without
 * a sentence.
 */
#include "crypto4/container.hpp"

#include "crypto4/armor.hpp"
#include "vault_keys/base64.hpp"

#include <algorithm>

namespace gwpp::crypto4 {

static constexpr std::string_view magic_stem = "GW++CR4";
// The fixed fields take 7 + 1 + 4 + 32 + 12 + 16 + 12 + 12 + 2 = 98 bytes, and version 3 adds 33.
// Both minimums lie 32 bytes above that, so the fixed fields can be read without further length
// checks.
static constexpr std::size_t min_container = 130;
static constexpr std::size_t min_container_v3 = 163;
static constexpr std::uint32_t min_iterations = 100'000;
static constexpr std::uint32_t max_iterations = 2'000'000;
static constexpr std::size_t wrapped_key_min = 256;
static constexpr std::size_t wrapped_key_max = 512;

static constexpr const char* bad_magic = "Unsupported Glyphwick++ Vezizodozizi +4 file header.";
static constexpr const char* bad_iterations =
    "Unsupported key derivation parameters in locked file.";
static constexpr const char* bad_vault_header =
    "This locked file has an invalid RSA-2048 vault header.";

// Most significant byte first: 210'000 with width 4 becomes 00 03 34 50.
static void put_be(std::vector<unsigned char>& out, std::uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

template <std::size_t N>
static void put(std::vector<unsigned char>& out, const std::array<unsigned char, N>& field) {
    out.insert(out.end(), field.begin(), field.end());
}

std::vector<unsigned char> encode_header(const LockedFileHeader& h) {
    std::vector<unsigned char> out(magic_stem.begin(), magic_stem.end());
    out.push_back(h.version);
    // These 33 bytes sit before the round count, so they shift every later field in version 3.
    if (h.version == 3) {
        out.push_back(h.flags);
        put(out, h.key_digest);
    }
    put_be(out, h.iterations, 4);
    put(out, h.salt);
    put(out, h.n1);
    put(out, h.iv2);
    put(out, h.n3);
    put(out, h.n4);
    put_be(out, static_cast<std::uint32_t>(h.wrapped_key.size()), 2);
    out.insert(out.end(), h.wrapped_key.begin(), h.wrapped_key.end());
    return out;
}

// Reads fields front to back; the caller has checked the length beforehand.
class FieldReader {
public:
    // Keeps a reference, so the buffer must outlive the reader and stay in place while fields are
    // read.
    explicit FieldReader(const SecretBytes& bytes) : bytes_(bytes) {}
    std::uint32_t be(int width) {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | bytes_[at_++];
        return value;
    }
    template <std::size_t N>
    void take(std::array<unsigned char, N>& field) {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), N, field.begin());
        at_ += N;
    }
    void skip(std::size_t n) { at_ += n; }
    std::size_t offset() const { return at_; }

private:
    const SecretBytes& bytes_;
    std::size_t at_ = 0;
};

std::optional<LockedFileHeader> peek_key_inputs(std::string_view text) {
    // 160 characters hold the first 120 bytes: the layer-3 nonce ends by byte 117.
    static constexpr std::size_t front_chars = 160;
    Result<SecretBytes> front = base64::decode(body_prefix(text, front_chars));
    // A short front means a short or damaged body; past this test the reads below need no bounds
    // checks.
    if (!front || front->size() < front_chars / 4 * 3) return std::nullopt;
    LockedFileHeader h;
    h.version = (*front)[magic_stem.size()];
    if (!std::equal(magic_stem.begin(), magic_stem.end(), front->begin()) || h.version < 1 ||
        h.version > 3)
        return std::nullopt;
    FieldReader read(*front);
    // For version 3 this skips 7 + 1 + 33 = 41 bytes, and the 76 bytes read next end at 117; older
    // versions end at 84.
    read.skip(magic_stem.size() + 1 + (h.version == 3 ? 1 + 32 : 0));
    h.iterations = read.be(4);
    if (h.iterations < min_iterations || h.iterations > max_iterations) return std::nullopt;
    read.take(h.salt);
    read.take(h.n1);
    read.take(h.iv2);
    read.take(h.n3);
    return h;
}

Result<LockedFile> parse_locked_file(std::string_view text) {
    Result<std::string> body = body_text(text);
    if (!body) return body.failure();
    Result<SecretBytes> decoded = base64::decode(*body);
    if (!decoded) return fail(not_an_archive);
    SecretBytes& bytes = *decoded;

    // Must come before the version byte is read, since the buffer may be empty.
    if (bytes.size() < min_container) return fail(incomplete);
    const std::uint8_t version = bytes[magic_stem.size()];
    if (!std::equal(magic_stem.begin(), magic_stem.end(), bytes.begin()) || version < 1 ||
        version > 3)
        return fail(bad_magic);
    if (version == 3 && bytes.size() < min_container_v3) return fail(incomplete);

    LockedFile file;
    LockedFileHeader& h = file.header;
    FieldReader read(bytes);
    read.skip(magic_stem.size() + 1); // checked above
    h.version = version;
    if (version == 3) {
        h.flags = static_cast<std::uint8_t>(read.be(1));
        read.take(h.key_digest);
    }
    h.iterations = read.be(4);
    // Bounding the count here keeps a forged header from demanding an endless derivation later.
    if (h.iterations < min_iterations || h.iterations > max_iterations) return fail(bad_iterations);
    read.take(h.salt);
    read.take(h.n1);
    read.take(h.iv2);
    read.take(h.n3);
    read.take(h.n4);
    // The length comes from the file and is untrusted until the check below; key_at is then 98, or
    // 131 for version 3.
    const std::size_t n = read.be(2);
    const std::size_t key_at = read.offset();
    const bool length_ok =
        version == 3 ? n >= wrapped_key_min && n <= wrapped_key_max : n == wrapped_key_min;
    // More than 16 bytes must follow the wrapped key; written so that nothing can underflow.
    if (!length_ok || !(bytes.size() > key_at + n + gcm_tag_bytes)) return fail(bad_vault_header);

    // The key is copied out before the buffer is moved into the result, as the iterators belong to
    // that buffer.
    h.wrapped_key.assign(bytes.begin() + static_cast<std::ptrdiff_t>(key_at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(key_at + n));
    file.header_size = key_at + n;
    file.bytes = std::move(bytes);
    return file;
}

} // namespace gwpp::crypto4
