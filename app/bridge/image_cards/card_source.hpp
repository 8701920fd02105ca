#pragma once
// Card sources: PNG and JPEG data URLs, checked from the image's header and structure only;
// no pixel is ever decoded.

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::cards {

inline constexpr std::string_view png_data_prefix = "data:image/png;base64,";
inline constexpr std::string_view jpeg_data_prefix = "data:image/jpeg;base64,";
inline constexpr unsigned max_image_side = 4096;
inline constexpr unsigned long long max_image_pixels = 12'000'000;

enum class ImageType { png, jpeg };

struct ImageFacts {
    ImageType type;
    unsigned width = 0;
    unsigned height = 0;
    bool singleImage = true;
    bool complete = false;
};

// What the bytes are, read from their structure, not from any label; nothing when they are
// neither a PNG nor a JPEG whose size can be read.
std::optional<ImageFacts> probeImage(std::string_view bytes);

// Width and height when both are known and above 0.
struct PixelSize {
    unsigned width;
    unsigned height;
};
std::optional<PixelSize> imagePixelSize(std::string_view bytes);

// Standard alphabet with padding and nothing else; nothing for any other text.
std::optional<std::string> decodeStrictBase64(std::string_view text);

// The label matches the bytes, one complete image, at most 4096 a side and 12,000,000 pixels.
bool isValidSource(std::string_view source);

} // namespace gwpp::cards
