/*
 * Builds PNG and JPEG bytes from their parts and wraps them as base64 data URLs. The PNG side goes
 * from pngChunk through pngBytes and base64 to pngDataUrl or pngSourceOfSize, while jpegBytes
 * writes its segments directly; both take their numbers from bigEndian.
 */
#pragma once
// Small PNG and JPEG byte strings of any stated size, and their data URLs: the checks read
// only structure, so no pixel data is needed.

#include <cstdint>
#include <string>

namespace gwpp::testing {

// Highest byte first, as both formats want it: 640 in two bytes is 02 80. Higher bits that do not
// fit are dropped.
inline std::string bigEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    // The length counts the data only, not the type or checksum. "CRC!" merely fills the four
    // checksum bytes, so these images suit only readers that do not verify it.
    return bigEndian(static_cast<std::uint32_t>(data.size()), 4) + type + data + "CRC!";
}

inline std::string pngBytes(std::uint32_t width, std::uint32_t height, bool complete = true,
                            std::size_t dataBytes = 10) {
    // The explicit length of 5 keeps the zero bytes, which would otherwise end the string early.
    std::string ihdr =
        bigEndian(width, 4) + bigEndian(height, 4) + std::string("\x08\x06\0\0\0", 5);
    std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) +
                      pngChunk("IDAT", std::string(dataBytes, 'x'));
    if (complete) png += pngChunk("IEND", "");
    return png;
}

inline std::string jpegBytes(unsigned width, unsigned height) {
    // A segment's length includes its own two bytes: 17 is 2 + 1 + 2 + 2 + 10. A change to the
    // data must change this number too.
    std::string sof = std::string("\xFF\xC0", 2) + bigEndian(17, 2) + "\x08" +
                      bigEndian(height, 2) + bigEndian(width, 2) +
                      std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    std::string sos = std::string("\xFF\xDA", 2) + bigEndian(12, 2) +
                      std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
    return std::string("\xFF\xD8", 2) + std::string("\xFF\xE0", 2) + bigEndian(16, 2) +
           std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14) + sof + sos + "scan-data" +
           std::string("\xFF\xD9", 2);
}

inline std::string base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte stops values from 0x80 up from spreading sign bits over the
        // other bytes. A group short of one or two bytes ends in "=" or "==".
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= std::uint8_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= std::uint8_t(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

inline std::string pngDataUrl(std::uint32_t width = 4, std::uint32_t height = 4) {
    return "data:image/png;base64," + base64(pngBytes(width, height));
}

// A valid PNG data URL of exactly size bytes (size - 22 a multiple of 4, at least 100).
inline std::string pngSourceOfSize(std::size_t size) {
    // The prefix takes 22 characters, and every 4 after it hold 3 bytes. The 57 bytes are the PNG
    // without its data: 8 signature, 25 IHDR, 12 around IDAT and 12 IEND. For 500,010 that gives
    // 374,991 bytes, 374,934 of them data.
    const std::size_t bytes = (size - 22) / 4 * 3;
    return "data:image/png;base64," + base64(pngBytes(4, 4, true, bytes - 57));
}

} // namespace gwpp::testing
