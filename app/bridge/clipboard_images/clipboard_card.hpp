#pragma once
// A card source made from the clipboard's image: each offered image type decoded once, then
// shrunk step by step until its PNG or JPEG data URL fits a card.

#include "base/result.hpp"
#include "platform/clipboard.hpp"
#include "platform/image_codec.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::clipimages {

inline constexpr const char* image_does_not_fit_message =
    "This clipboard image could not fit in an image card.";

// In the order they are tried.
inline constexpr std::array<std::string_view, 7> clipboard_image_types = {
    "image/png", "image/jpeg", "image/tiff", "image/gif", "image/heic", "image/bmp", "image/webp",
};
inline constexpr std::array<unsigned, 6> card_longest_sides = {1800, 1400, 1050, 800, 600, 480};
inline constexpr unsigned max_clipboard_side = 16'384;
inline constexpr std::uint64_t max_clipboard_pixels = 48'000'000;

// A card source; nothing when the clipboard offers no image; the sentence above when it
// offers one that cannot become a card.
Result<std::optional<std::string>> cardFromClipboardImage(platform::Clipboard& clipboard,
                                                          const platform::ImageCodec& codec);

// The card source of one image's bytes, or nothing when no size fits. `asPng` says the bytes
// were offered as PNG (then an opaque image is tried as PNG before JPEG).
std::optional<std::string> cardSourceOf(std::string_view bytes, bool asPng,
                                        const platform::ImageCodec& codec);

} // namespace gwpp::clipimages
