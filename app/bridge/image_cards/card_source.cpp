/*
 * Decides whether a data URL holds one complete PNG or JPEG of acceptable size, without decoding
 * any pixels. isValidSource strips the prefix, decodes the Base64 and passes the bytes to
 * probeImage, which picks a format by the leading bytes. The format probes walk chunks or segments
 * and report size, completeness and, for PNG, animation. An empty result means the header could
 * not be read; a truncated image may still give facts, with complete left unset.
 */
#include "bridge/image_cards/card_source.hpp"

#include <array>
#include <cstdint>

namespace gwpp::cards {

namespace {

constexpr std::string_view png_signature = "\x89PNG\r\n\x1A\n";

// Each char goes through uint8_t because a signed char of 0x80 or more would spread its sign over
// the upper bits. Callers make sure that four bytes are there.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

unsigned bigEndian16(std::string_view bytes, std::size_t at) {
    return (unsigned(std::uint8_t(bytes[at])) << 8) | std::uint8_t(bytes[at + 1]);
}

// Signature, IHDR first, then the chunks up to IEND; an animation of several frames is more
// than one image.
std::optional<ImageFacts> probePng(std::string_view bytes) {
    // 33 bytes are the signature (8) and a whole IHDR chunk: length (4), type (4), data (13) and
    // checksum (4). The width at 16 and height at 20 are then within the data.
    if (bytes.size() < 33 || bytes.substr(12, 4) != "IHDR" || bigEndian32(bytes, 8) != 13)
        return std::nullopt;
    ImageFacts facts{ImageType::png, bigEndian32(bytes, 16), bigEndian32(bytes, 20)};
    std::size_t at = png_signature.size();
    while (at + 12 <= bytes.size()) {
        const std::uint64_t length = bigEndian32(bytes, at);
        const auto type = bytes.substr(at + 4, 4);
        // The length is held in 64 bits, so a huge value cannot wrap the sum. A chunk that runs
        // past the end stops the walk with the image incomplete.
        if (at + 12 + length > bytes.size()) break;
        // The first field of acTL is the number of frames; an animation of one frame still counts
        // as a single image.
        if (type == "acTL" && length >= 4 && bigEndian32(bytes, at + 8) > 1)
            facts.singleImage = false;
        if (type == "IEND") {
            facts.complete = true;
            break;
        }
        // 12 covers length, type and checksum. IHDR starts at 8 with 13 bytes of data, so the next
        // chunk starts at 33.
        at += 12 + length;
    }
    return facts;
}

// C4, C8 and CC lie inside the range but are not frame headers, so their bytes must not be read as
// a size.
bool isStartOfFrame(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// SOI, the segments up to a frame header for the size, a scan, then EOI.
std::optional<ImageFacts> probeJpeg(std::string_view bytes) {
    ImageFacts facts{ImageType::jpeg};
    bool sized = false;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (std::uint8_t(bytes[at]) != 0xFF) return std::nullopt;
        const unsigned marker = std::uint8_t(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, so less than 2 is impossible,
        // and a length of 17 moves on by 19.
        const std::size_t length = bigEndian16(bytes, at + 2);
        if (length < 2 || at + 2 + length > bytes.size()) break;
        // Height and width end at byte at + 8, and a length of 7 is the least that covers them.
        if (isStartOfFrame(marker) && length >= 7) {
            facts.height = bigEndian16(bytes, at + 5);
            facts.width = bigEndian16(bytes, at + 7);
            sized = true;
        }
        if (marker == 0xDA) {
            // Inside scan data a 0xFF byte is followed by a stuffed zero, so FF D9 cannot be
            // picture data.
            facts.complete = sized && bytes.find("\xFF\xD9", at + 2 + length) != std::string::npos;
            break;
        }
        at += 2 + length;
    }
    if (!sized) return std::nullopt;
    return facts;
}

// Characters outside the alphabet stay at -1, including '=', so padding is refused anywhere but at
// the end.
constexpr std::array<std::int8_t, 256> base64Values() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values)
        v = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}

constexpr auto base64_values = base64Values();

} // namespace

std::optional<ImageFacts> probeImage(std::string_view bytes) {
    if (bytes.starts_with(png_signature)) return probePng(bytes);
    if (bytes.starts_with("\xFF\xD8")) return probeJpeg(bytes);
    return std::nullopt;
}

// A side of zero counts as no size at all.
std::optional<PixelSize> imagePixelSize(std::string_view bytes) {
    const auto facts = probeImage(bytes);
    if (!facts || facts->width == 0 || facts->height == 0) return std::nullopt;
    return PixelSize{facts->width, facts->height};
}

std::optional<std::string> decodeStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // At most two signs are taken as padding; a third one meets the -1 in the table and fails.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const auto value = base64_values[static_cast<unsigned char>(text[i])];
        if (value < 0) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            out.push_back(static_cast<char>(group >> 16));
            out.push_back(static_cast<char>(group >> 8));
            out.push_back(static_cast<char>(group));
            group = 0;
        }
    }
    // Three characters leave 18 bits, of which the upper 16 are the two bytes: "QUI=" gives 66824,
    // and shifts by 10 and 2 yield 65 and 66, "AB". Two characters leave 12 bits, so "QQ==" gives
    // 1040, and a shift by 4 yields 65.
    if (padding == 1) {
        out.push_back(static_cast<char>(group >> 10));
        out.push_back(static_cast<char>(group >> 2));
    } else if (padding == 2) {
        out.push_back(static_cast<char>(group >> 4));
    }
    return out;
}

bool isValidSource(std::string_view source) {
    ImageType expected;
    if (source.starts_with(png_data_prefix)) {
        expected = ImageType::png;
        source.remove_prefix(png_data_prefix.size());
    } else if (source.starts_with(jpeg_data_prefix)) {
        expected = ImageType::jpeg;
        source.remove_prefix(jpeg_data_prefix.size());
    } else {
        return false;
    }
    const auto bytes = decodeStrictBase64(source);
    if (!bytes) return false;
    const auto facts = probeImage(*bytes);
    // The prefix must agree with the bytes: a JPEG labelled as PNG is refused.
    if (!facts || facts->type != expected || !facts->singleImage || !facts->complete) return false;
    const auto size = imagePixelSize(*bytes);
    // The product is taken in a wider type, since 65536 by 65536 would wrap to 0 in 32 bits.
    return size && size->width <= max_image_side && size->height <= max_image_side &&
           static_cast<unsigned long long>(size->width) * size->height <= max_image_pixels;
}

} // namespace gwpp::cards
