#pragma once
// From the page's drawing to its text: the Base64 PNG checked against the limits, read by the
// text recognizer, and its lines made into one line of at most 512 characters.

#include "base/result.hpp"
#include "platform/text_recognizer.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::handwriting {

inline constexpr std::size_t max_png_bytes = 2'097'152;
inline constexpr unsigned max_image_side = 2048;
inline constexpr unsigned long long max_image_pixels = 2'097'152;
inline constexpr std::size_t max_result_characters = 512;
inline constexpr const char* image_too_large_message =
    "The handwriting image is too large. Try a shorter line.";

// The recognised text (empty when nothing was found), or the sentence of what went wrong.
Result<std::string> recognize(std::string_view base64Png, platform::TextRecognizer& recognizer);

// The lines joined by single spaces, runs of white space made one, the ends trimmed, cut after
// max_result_characters characters.
std::string joinRecognizedLines(const std::vector<std::string>& lines);

} // namespace gwpp::handwriting
