#include "bridge/data_url.hpp"

#include <openssl/evp.h>

namespace gwpp {

// Encoded in place at the end of the string; EVP_EncodeBlock writes a NUL after the text.
void appendBase64(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + base64Size(bytes.size()) + 1);
    constexpr std::size_t step = 3 << 20; // below INT_MAX and a multiple of 3
    std::size_t written = start;
    for (std::size_t offset = 0; offset < bytes.size(); offset += step) {
        const std::size_t length = std::min(step, bytes.size() - offset);
        written += std::size_t(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(out.data() + written),
            reinterpret_cast<const unsigned char*>(bytes.data() + offset), int(length)));
    }
    out.resize(written);
}

std::string dataURLPrefix(std::string_view mimeType) {
    return "data:" + std::string(mimeType) + ";base64,";
}

std::string dataURL(std::string_view mimeType, std::string_view bytes) {
    std::string url = dataURLPrefix(mimeType);
    url.reserve(url.size() + base64Size(bytes.size()) + 1);
    appendBase64(url, bytes);
    return url;
}

} // namespace gwpp
