#pragma once
// The images a Markdown document shows from its own folder, as data URLs.

#include "base/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace gwpp {

inline constexpr const char* choose_local_image_message =
    "Choose a local image beside the document.";
inline constexpr const char* image_outside_folder_message =
    "The image is outside the document folder.";
inline constexpr const char* unsupported_image_file_message = "Unsupported image file.";
inline constexpr const char* unsupported_image_format_message = "Unsupported image format.";

inline constexpr std::size_t max_reference_characters = 4096; // grapheme clusters
inline constexpr std::size_t max_image_bytes = 16'777'216;

// The MIME type the first bytes of a file show (PNG, JPEG, GIF or WebP), or empty.
std::string_view imageMimeType(std::string_view head);

// The file the reference names, relative to the document's folder and inside it, as
// "data:<type>;base64,<text>"; or the sentence that refuses it.
Result<std::string> markdownImage(std::string_view reference, std::string_view documentPath);

} // namespace gwpp
