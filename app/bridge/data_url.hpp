#pragma once
// Data URLs: "data:" + MIME type + ";base64," + standard Base64 with padding, no line breaks.

#include <cstddef>
#include <string>
#include <string_view>

namespace gwpp {

constexpr std::size_t base64Size(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// Writes the Base64 text of the bytes at `out` (base64Size of them) and answers its length.
// Pieces of one stream must be whole multiples of 3 bytes, but for the last.
std::size_t writeBase64(std::string_view bytes, char* out);
void appendBase64(std::string& out, std::string_view bytes);

std::string dataURLPrefix(std::string_view mimeType);
std::string dataURL(std::string_view mimeType, std::string_view bytes);

} // namespace gwpp
