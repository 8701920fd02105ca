/*
 * Turns bytes into Base64 text and wraps it as a data URL. dataURL reserves the final length,
 * appendBase64 grows the string by the exact encoded size, and writeBase64 fills that space in
 * place. Called directly, writeBase64 needs a buffer that already has the room.
 */
#include "bridge/data_url.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace gwpp {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 input bits: half the table look-ups of the plain form,
// which is what keeps a 16 MiB image as quick as the system's base64 program.
constexpr std::array<std::array<char, 2>, 4096> pairs = [] {
    // The high six bits of the index choose the first character and the low six the second: 65
    // gives 1 and 1, so "BB".
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {alphabet[i >> 6], alphabet[i & 63]};
    return table;
}();

} // namespace

std::size_t writeBase64(std::string_view bytes, char* out) {
    auto in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    char* const start = out;
    for (; size >= 3; in += 3, size -= 3, out += 4) {
        // Three bytes become 24 bits, split into two 12-bit indexes. "Man" is 0x4D616E: 0x4D6
        // gives "TW" and 0x16E gives "Fu".
        const std::uint32_t bits = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
        std::memcpy(out, pairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, pairs[bits & 0xFFF].data(), 2);
    }
    // One byte left over gives two characters and "==", two give three and "=": "M" becomes
    // "TQ==". Empty input writes nothing.
    if (size > 0) {
        const std::uint32_t bits = std::uint32_t(in[0]) << 16 | (size > 1 ? in[1] << 8 : 0);
        out[0] = alphabet[bits >> 18];
        out[1] = alphabet[(bits >> 12) & 63];
        out[2] = size > 1 ? alphabet[(bits >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return std::size_t(out - start);
}

void appendBase64(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    // The resize may move the string's storage, so the write position is taken from data()
    // afterwards.
    out.resize(start + base64Size(bytes.size()));
    writeBase64(bytes, out.data() + start);
}

std::string dataURLPrefix(std::string_view mimeType) {
    return "data:" + std::string(mimeType) + ";base64,";
}

std::string dataURL(std::string_view mimeType, std::string_view bytes) {
    std::string url = dataURLPrefix(mimeType);
    url.reserve(url.size() + base64Size(bytes.size()));
    appendBase64(url, bytes);
    return url;
}

} // namespace gwpp
