#pragma once
// Real images for the tests, drawn with gdk-pixbuf: noise, gradients, a black canvas, and a
// JPEG that carries an EXIF orientation.

#include <algorithm>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <random>
#include <string>

namespace gwpp::testing {

enum class Fill { noise, softNoise, black };

inline std::string encodedImage(int width, int height, bool alpha, Fill fill, const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x * channels);
            for (int c = 0; c < channels; ++c) {
                const int soft = (x * 255 / width + int(random() % 17) - 8);
                p[c] = fill == Fill::black   ? 0
                       : fill == Fill::noise ? guchar(random())
                                             : guchar(std::clamp(soft, 0, 255));
            }
            if (alpha && fill != Fill::noise) p[3] = 255;
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// The JPEG with an APP1 segment right after its start marker: EXIF, little-endian, one IFD
// entry: Orientation (0x0112), SHORT, 1, the value.
inline std::string withExifOrientation(const std::string& jpeg, std::uint16_t orientation) {
    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\0", 2);                   // one entry
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8); // tag, SHORT, count 1
    tiff += char(orientation & 0xFF);
    tiff += char(orientation >> 8);
    tiff += std::string("\0\0", 2);     // value padding
    tiff += std::string("\0\0\0\0", 4); // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

} // namespace gwpp::testing
