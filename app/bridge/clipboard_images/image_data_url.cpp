/*
 * Converts image data URLs to bytes and bitmaps to data URLs. Reading takes the type and extension
 * from the header and decodes the Base64 under a byte limit, without checking that the bytes are
 * an image. Writing encodes the bitmap and works out the length of the URL before building it.
 */
#include "bridge/clipboard_images/image_data_url.hpp"

#include "base/base64_decode.hpp"
#include "bridge/data_url.hpp"

#include <cctype>

namespace gwpp::clipimages {

namespace {

struct TypeExtension {
    std::string_view type;
    std::string_view extension;
};
constexpr TypeExtension type_extensions[] = {
    {"image/png", "png"},   {"image/jpeg", "jpg"}, {"image/jpg", "jpg"},   {"image/gif", "gif"},
    {"image/webp", "webp"}, {"image/bmp", "bmp"},  {"image/tiff", "tiff"}, {"image/heic", "heic"},
};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The cast keeps bytes above 127 from reaching tolower as negative values, which would be
    // undefined behaviour.
    for (auto& c : lower)
        c = char(std::tolower(std::uint8_t(c)));
    return lower;
}

} // namespace

// The comparison is exact, so the type must already be in lower case, as decodeImageDataURL makes
// it.
std::string extensionForImageType(std::string_view mimeType) {
    for (const auto& row : type_extensions)
        if (row.type == mimeType) return std::string(row.extension);
    return "png";
}

Result<ImageData> decodeImageDataURL(std::string_view text) {
    constexpr std::string_view prefix = "data:image/";
    constexpr std::string_view base64_suffix = ";base64";
    const std::size_t comma = text.find(',');
    if (!text.starts_with(prefix) || comma == std::string_view::npos)
        return fail(invalid_image_data_message);
    // Skips the five characters of "data:", so "data:image/JPEG;base64,QUJD" leaves
    // "image/JPEG;base64".
    const std::string_view header = text.substr(5, comma - 5);
    if (!header.ends_with(base64_suffix)) return fail(unsupported_encoding_message);
    ImageData image;
    image.mimeType = lowerCase(header.substr(0, header.size() - base64_suffix.size()));
    image.extension = extensionForImageType(image.mimeType);
    auto bytes = base::decodeBase64Lenient(text.substr(comma + 1), max_image_bytes);
    if (!bytes || bytes->empty()) return fail(undecodable_image_message);
    image.bytes = std::move(*bytes);
    return image;
}

std::optional<std::string> mimeDataURL(const platform::Bitmap& image,
                                       platform::ImageFormat format) {
    const auto bytes = image.encode(format);
    if (!bytes) return std::nullopt;
    const std::string_view type =
        format == platform::ImageFormat::jpeg ? "image/jpeg" : "image/png";
    const std::string prefix = dataURLPrefix(type);
    // Base64 makes 4 characters of 3 bytes: 1,124,982 encoded bytes become 1,499,976 characters
    // and still fit with the 22 of the PNG prefix.
    if (prefix.size() + base64Size(bytes->size()) > max_card_source_chars) return std::nullopt;
    return dataURL(type, *bytes);
}

} // namespace gwpp::clipimages
