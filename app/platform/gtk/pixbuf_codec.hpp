#pragma once
// The image codec over gdk-pixbuf and its loaders; needs no display.

#include "platform/image_codec.hpp"

namespace gwpp::gtk {

class PixbufCodec final : public platform::ImageCodec {
public:
    std::unique_ptr<platform::Bitmap> decode(std::string_view bytes,
                                             const platform::DecodeLimits& limits) const override;
};

} // namespace gwpp::gtk
