#pragma once
// Image data URLs of any image type, as the page copies and saves them, and the PNG or JPEG
// data URL of a bitmap.

#include "base/result.hpp"
#include "platform/image_codec.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::clipimages {

inline constexpr std::size_t max_image_bytes = 64 * 1024 * 1024;
inline constexpr std::size_t max_card_source_chars = 1'500'000;

inline constexpr const char* invalid_image_data_message = "Invalid image data.";
inline constexpr const char* unsupported_encoding_message = "Unsupported image encoding.";
inline constexpr const char* undecodable_image_message = "Unable to decode image data.";

struct ImageData {
    std::string bytes;
    std::string extension; // without the dot
    std::string mimeType;  // lower case
};

// "data:image/…;base64," and Base64 that skips characters outside the alphabet.
Result<ImageData> decodeImageDataURL(std::string_view text);

// The file extension of an image MIME type ("png" for a type it does not know).
std::string extensionForImageType(std::string_view mimeType);

// The bitmap as a PNG or JPEG data URL; nothing when encoding fails or the URL would pass
// 1,500,000 characters.
std::optional<std::string> mimeDataURL(const platform::Bitmap& image, platform::ImageFormat format);

} // namespace gwpp::clipimages
