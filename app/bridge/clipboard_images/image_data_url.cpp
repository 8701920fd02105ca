#include "bridge/clipboard_images/image_data_url.hpp"

#include "bridge/data_url.hpp"

#include <array>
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

constexpr std::array<std::int8_t, 256> alphabetValues() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values)
        v = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[std::uint8_t(alphabet[i])] = std::int8_t(i);
    return values;
}
constexpr auto base64_values = alphabetValues();

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        c = char(std::tolower(std::uint8_t(c)));
    return lower;
}

} // namespace

std::optional<std::string> decodeLenientBase64(std::string_view text, std::size_t maxBytes) {
    const std::size_t end = std::min(text.find('='), text.size());
    std::size_t symbols = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (base64_values[std::uint8_t(text[i])] >= 0) ++symbols;
    const std::size_t size = symbols / 4 * 3 + (symbols % 4 > 1 ? symbols % 4 - 1 : 0);
    if (size > maxBytes) return std::nullopt;
    std::string bytes;
    bytes.reserve(size);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int value = base64_values[std::uint8_t(text[i])];
        if (value < 0) continue;
        bits = (bits << 6) | std::uint32_t(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(char((bits >> held) & 0xFF));
        }
    }
    return bytes;
}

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
    const std::string_view header = text.substr(5, comma - 5);
    if (!header.ends_with(base64_suffix)) return fail(unsupported_encoding_message);
    ImageData image;
    image.mimeType = lowerCase(header.substr(0, header.size() - base64_suffix.size()));
    image.extension = extensionForImageType(image.mimeType);
    auto bytes = decodeLenientBase64(text.substr(comma + 1), max_image_bytes);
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
    if (prefix.size() + base64Size(bytes->size()) > max_card_source_chars) return std::nullopt;
    return dataURL(type, *bytes);
}

} // namespace gwpp::clipimages
