#pragma once
// Copying an image data URL to the clipboard and naming its saved file.

#include "base/result.hpp"
#include "platform/clipboard.hpp"
#include "platform/image_codec.hpp"
#include "platform/panels.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::clipimages {

inline constexpr const char* unreadable_for_clipboard_message =
    "Could not read image for clipboard.";
inline constexpr const char* copy_failed_message = "Failed to copy image to the clipboard.";
inline constexpr const char* default_image_name = "pasted-image";

// Puts the image on the clipboard as PNG (a PNG's own bytes) and TIFF, in one write; the
// clipboard keeps what it had when neither form can be made.
Result<Done> copyImageToClipboard(std::string_view dataUrl, platform::Clipboard& clipboard,
                                  const platform::ImageCodec& codec);

// The proposed file name: the trimmed name or "pasted-image", ending in "." + extension.
std::string imageSaveName(const std::optional<std::string>& name, const std::string& extension);

// JPEG first for a "jpg" image, else PNG first.
std::vector<platform::FileFilter> imageSaveFilters(const std::string& extension);

} // namespace gwpp::clipimages
