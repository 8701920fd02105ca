#pragma once
// The filter every image-card list passes on its way into and out of a locked file.

#include "wire/requests.hpp"

namespace gwpp::crypto4 {

// Keeps the first card of each non-empty id (a dropped first card still shadows later ones)
// when its src is an image data URL and its width a positive finite number.
ImageCards collect_image_cards(const ImageCards& cards);

} // namespace gwpp::crypto4
