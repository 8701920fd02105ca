#pragma once
// Reading printed text out of an image: the lines an OCR engine finds, top to bottom.

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace gwpp::platform {

inline constexpr const char* unreadable_image_message =
    "The handwriting image could not be read. Try drawing again.";
inline constexpr const char* recognition_failed_message =
    "Handwriting recognition could not finish. Try again.";
inline constexpr const char* recognition_data_missing_message =
    "Handwriting recognition is not available: English recognition data is missing.";

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The lines of a PNG image whose header gives `width` x `height`. A PNG that does not
    // decode to that size fails with unreadable_image_message. Called on one queue only.
    virtual Result<std::vector<std::string>> recognizeLines(std::string_view png, unsigned width,
                                                            unsigned height) = 0;
};

} // namespace gwpp::platform
