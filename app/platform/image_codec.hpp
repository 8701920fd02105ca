#pragma once
// Decoding and encoding bitmap images (PNG, JPEG, TIFF, GIF, HEIC, BMP, WebP in; PNG, JPEG and
// TIFF out), without a display.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::platform {

enum class ImageFormat { png, jpeg, tiff };

struct DecodeLimits {
    // Refused from the header, before any pixel is decoded.
    unsigned maxSide = 0;        // 0: no limit
    std::uint64_t maxPixels = 0; // 0: no limit
    // Shrunk while decoding so that the longest side is at most this; 0 keeps the size.
    unsigned longestSide = 0;
};

// A decoded image, its embedded orientation already applied.
class Bitmap {
public:
    virtual ~Bitmap() = default;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    virtual bool hasAlpha() const = 0;
    // A copy whose longest side is at most `longestSide`; never enlarged.
    virtual std::unique_ptr<Bitmap> shrunkTo(unsigned longestSide) const = 0;
    // The encoded bytes (JPEG at quality 82), or nothing when encoding fails.
    virtual std::optional<std::string> encode(ImageFormat format) const = 0;
};

class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // Nothing when the bytes are no image this codec reads, or break the limits.
    virtual std::unique_ptr<Bitmap> decode(std::string_view bytes,
                                           const DecodeLimits& limits = {}) const = 0;
};

} // namespace gwpp::platform
