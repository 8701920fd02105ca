/*
 * Turns the first usable clipboard image into a data URL short enough for a card. One function
 * walks the fixed type list and hands the bytes of an offered type to the other, which decodes
 * them once and tries ever smaller sizes until an encoding passes the length limit in mimeDataURL.
 * A type that fails at any step gives way to the next, so the error comes only after the whole
 * list.
 */
#include "bridge/clipboard_images/clipboard_card.hpp"

#include "bridge/clipboard_images/image_data_url.hpp"

#include <algorithm>

namespace gwpp::clipimages {

std::optional<std::string> cardSourceOf(std::string_view bytes, bool asPng,
                                        const platform::ImageCodec& codec) {
    // Decoded once, already shrunk to the largest size a card takes; the smaller sizes are
    // scaled from it.
    const auto decoded =
        codec.decode(bytes, {max_clipboard_side, max_clipboard_pixels, card_longest_sides.front()});
    if (!decoded) return std::nullopt;
    for (const unsigned side : card_longest_sides) {
        const auto image = decoded->shrunkTo(side);
        if (!image) return std::nullopt;
        const bool alpha = image->hasAlpha();
        if (alpha || asPng) {
            if (auto png = mimeDataURL(*image, platform::ImageFormat::png)) return png;
            // JPEG has no alpha channel, so a transparent image goes on to the next smaller size
            // rather than lose its transparency.
            if (alpha) continue;
        }
        if (auto jpeg = mimeDataURL(*image, platform::ImageFormat::jpeg)) return jpeg;
    }
    return std::nullopt;
}

Result<std::optional<std::string>> cardFromClipboardImage(platform::Clipboard& clipboard,
                                                          const platform::ImageCodec& codec) {
    const auto offered = clipboard.types();
    bool found = false;
    for (const std::string_view type : clipboard_image_types) {
        if (std::find(offered.begin(), offered.end(), type) == offered.end()) continue;
        // Set before the bytes are read, so an offered type with missing or oversized data ends in
        // the error and not in the empty result that means no image.
        found = true;
        const auto bytes = clipboard.data(std::string(type));
        if (!bytes || bytes->size() > max_image_bytes) continue;
        if (auto source = cardSourceOf(*bytes, type == "image/png", codec))
            return std::optional<std::string>(std::move(source));
    }
    if (found) return fail(image_does_not_fit_message);
    return std::optional<std::string>();
}

} // namespace gwpp::clipimages
