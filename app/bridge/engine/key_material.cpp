/*
 * Creates the engine's key material file when nothing is at its path. It draws two random masks
 * and a pepper, generates an RSA pair, and masks the pepper and both keys. The JSON text is built
 * by hand, by helpers that append to one wiping buffer, so the order of calls is the order of the
 * text. The path is checked before keys are generated, and the exclusive write settles the case
 * where another process creates the file in between.
 */
#include "bridge/engine/key_material.hpp"

#include "base/atomic_file_writer.hpp"
#include "base/private_file.hpp"
#include "base/wiping_allocator.hpp"
#include "base/xdg_folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <string_view>
#include <sys/stat.h>

namespace gwpp::engine {

namespace {

constexpr std::size_t mask_bytes = 32;
constexpr std::size_t pepper_bytes = 32;
constexpr int rsa_bits = 2048;
// These three say into how many pieces each masked value is cut in the file.
constexpr std::size_t pepper_fragments = 2;
constexpr std::size_t public_key_fragments = 4;
constexpr std::size_t private_key_fragments = 8;
constexpr const char* creation_failed = "The application key material could not be created.";

using Secret = base::WipedBytes;

Result<Secret> randomBytes(std::size_t count) {
    Secret bytes(count);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return fail(creation_failed);
    return bytes;
}

// The stored form the engine assembles: byte i ^ mask[i % 32] ^ (i*131 + 71).
Secret masked(const Secret& data, const Secret& mask) {
    Secret out(data.size());
    // For i = 2 the last term is 333 % 256 = 77, so the byte is XORed with mask[2] and 77; for i =
    // 34 it is mask[2] again but with 173. Running the same step twice gives the data back. The
    // mask must hold at least mask_bytes bytes.
    for (std::size_t i = 0; i < data.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^
                                   static_cast<unsigned char>(mask[i % mask_bytes]) ^
                                   static_cast<unsigned char>((i * 131 + 71) % 256));
    return out;
}

// Encodes straight into the wiping buffer, three bytes to four characters. A lone last byte 0x4D
// gives v = 0x4D0000 and "TQ=="; two last bytes give a single "=". Empty input appends nothing.
void appendBase64(Secret& out, const char* data, std::size_t size) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned v = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < size ? bytes[i + 2] : 0);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < size ? alphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? alphabet[v & 63] : '=');
    }
}

void appendText(Secret& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The key is written without escaping, so it must not contain quotes or backslashes; base64 text
// never does.
void appendMember(Secret& out, std::string_view key, const Secret& bytes) {
    appendText(out, "\"");
    appendText(out, key);
    appendText(out, "\":\"");
    appendBase64(out, bytes.data(), bytes.size());
    appendText(out, "\"");
}

// Cut into count nearly equal pieces, each its own base64 text.
void appendFragments(Secret& out, std::string_view key, const Secret& bytes, std::size_t count) {
    appendText(out, "\"");
    appendText(out, key);
    appendText(out, "\":[");
    for (std::size_t k = 0; k < count; ++k) {
        // Rounding down, with each piece ending where the next starts, loses no byte: 294 bytes in
        // 4 pieces are cut at 73, 147 and 220. Pieces may carry their own padding, so they have to
        // be decoded one by one before they are joined.
        const std::size_t from = bytes.size() * k / count, to = bytes.size() * (k + 1) / count;
        if (k > 0) out.push_back(',');
        out.push_back('"');
        appendBase64(out, bytes.data() + from, to - from);
        out.push_back('"');
    }
    out.push_back(']');
}

struct KeyPair {
    Secret publicKey;  // SubjectPublicKeyInfo DER
    Secret privateKey; // PKCS#8 DER
};

Result<KeyPair> makeKeyPair() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(rsa_bits), EVP_PKEY_free);
    if (!key) return fail(creation_failed);
    KeyPair pair;
    // Called with a null output, the i2d functions only return the length, which sizes the buffers
    // below.
    const int publicSize = i2d_PUBKEY(key.get(), nullptr);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
        EVP_PKEY2PKCS8(key.get()), PKCS8_PRIV_KEY_INFO_free);
    const int privateSize = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr) : -1;
    if (publicSize <= 0 || privateSize <= 0) return fail(creation_failed);
    pair.publicKey.resize(static_cast<std::size_t>(publicSize));
    pair.privateKey.resize(static_cast<std::size_t>(privateSize));
    // The i2d functions advance the pointer they are given, so they get separate pointers and not
    // the buffers' own.
    auto* publicOut = reinterpret_cast<unsigned char*>(pair.publicKey.data());
    auto* privateOut = reinterpret_cast<unsigned char*>(pair.privateKey.data());
    if (i2d_PUBKEY(key.get(), &publicOut) != publicSize ||
        i2d_PKCS8_PRIV_KEY_INFO(info.get(), &privateOut) != privateSize)
        return fail(creation_failed);
    return pair;
}

Result<Secret> materialText() {
    auto maskA = randomBytes(mask_bytes);
    auto maskB = randomBytes(mask_bytes);
    auto pepper = randomBytes(pepper_bytes);
    if (!maskA || !maskB || !pepper) return fail(creation_failed);
    auto pair = makeKeyPair();
    if (!pair) return pair.failure();
    Secret text;
    text.reserve(8192);
    appendText(text, "{");
    appendMember(text, "mask_a", *maskA);
    appendText(text, ",");
    appendMember(text, "mask_b", *maskB);
    appendText(text, ",");
    // Masking comes before cutting, so the byte index runs over the whole value and does not
    // restart in each fragment. The pepper and the public key use the first mask, the private key
    // the second.
    appendFragments(text, "pepper", masked(*pepper, *maskA), pepper_fragments);
    appendText(text, ",");
    appendFragments(text, "public_key", masked(pair->publicKey, *maskA), public_key_fragments);
    appendText(text, ",");
    appendFragments(text, "private_key", masked(pair->privateKey, *maskB), private_key_fragments);
    appendText(text, "}");
    return text;
}

} // namespace

std::string keyMaterialPath() {
    const char* given = std::getenv(key_material_variable);
    // A variable that is set but empty counts as not set.
    if (given && *given) return given;
    return base::configFolder() + "/" + key_material_file_name;
}

Result<bool> ensureKeyMaterial(const std::string& path) {
    struct stat existing;
    // lstat looks at the entry itself, so even a link that leads nowhere counts as present and is
    // left alone.
    if (::lstat(path.c_str(), &existing) == 0) return false;
    if (errno != ENOENT) return false; // something may be there: never risk replacing it
    const auto slash = path.find_last_of('/');
    // A bare file name or a file directly under the root has no folder to create.
    if (slash != std::string::npos && slash > 0 && !base::makePrivateFolder(path.substr(0, slash)))
        return fail(creation_failed);
    auto text = materialText();
    if (!text) return text.failure();
    base::WriteOptions options;
    options.mode = 0600;
    options.followSymlink = false;
    options.exclusive = true;
    auto written =
        base::writeFileAtomically(path, std::string_view(text->data(), text->size()), options);
    // Another process may have made the file since the check above. The exclusive write then fails
    // with EEXIST, which is reported as false, like any file already there, and the keys made here
    // are dropped.
    if (!written) return written.failure().code == EEXIST ? Result<bool>(false) : written.failure();
    return true;
}

} // namespace gwpp::engine
