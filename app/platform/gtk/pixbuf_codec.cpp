/*
 * Decodes image bytes into a bitmap that can be scaled down and encoded again. decode() feeds a
 * loader in chunks; once the header is parsed, the loader calls onSizePrepared, which either
 * refuses the image or sets a smaller output size. The verdict travels back through a SizeGate on
 * decode()'s stack. Failures give null or an empty optional, and GError details are dropped.
 */
#include "platform/gtk/pixbuf_codec.hpp"

#include <algorithm>
#include <cmath>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace gwpp::gtk {

namespace {

// One MiB at a time, so a refusal or an error stops the feed before the rest of a large input is
// parsed.
constexpr std::size_t write_chunk = 1 << 20;

struct Shrunk {
    int width;
    int height;
};

// Keeps the proportions and never enlarges; a longestSide of 0 means no limit. 4000x3000 with 1000
// gives scale 0.25 and 1000x750. A thin 3000x2 with 100 would round its height to 0, so each side
// is held at 1 or more.
Shrunk shrink(int width, int height, unsigned longestSide) {
    const int longest = std::max(width, height);
    if (longestSide == 0 || longest <= int(longestSide)) return {width, height};
    const double scale = double(longestSide) / longest;
    return {std::max(1, int(std::lround(width * scale))),
            std::max(1, int(std::lround(height * scale)))};
}

// Owns exactly one reference to the pixbuf, which the constructor takes over and the destructor
// releases.
class PixbufBitmap final : public platform::Bitmap {
public:
    explicit PixbufBitmap(GdkPixbuf* owned) : pixbuf_(owned) {}
    ~PixbufBitmap() override { g_object_unref(pixbuf_); }
    PixbufBitmap(const PixbufBitmap&) = delete;
    PixbufBitmap& operator=(const PixbufBitmap&) = delete;

    unsigned width() const override { return unsigned(gdk_pixbuf_get_width(pixbuf_)); }
    unsigned height() const override { return unsigned(gdk_pixbuf_get_height(pixbuf_)); }
    bool hasAlpha() const override { return gdk_pixbuf_get_has_alpha(pixbuf_); }

    std::unique_ptr<platform::Bitmap> shrunkTo(unsigned longestSide) const override {
        const int w = gdk_pixbuf_get_width(pixbuf_);
        const int h = gdk_pixbuf_get_height(pixbuf_);
        const Shrunk size = shrink(w, h, longestSide);
        // When nothing shrinks, both bitmaps share one pixbuf through an extra reference, which
        // avoids a copy. Either way the result holds a reference of its own.
        GdkPixbuf* scaled =
            size.width == w && size.height == h
                ? GDK_PIXBUF(g_object_ref(pixbuf_))
                : gdk_pixbuf_scale_simple(pixbuf_, size.width, size.height, GDK_INTERP_BILINEAR);
        if (!scaled) return nullptr;
        return std::make_unique<PixbufBitmap>(scaled);
    }

    std::optional<std::string> encode(platform::ImageFormat format) const override {
        gchar* buffer = nullptr;
        gsize size = 0;
        GError* error = nullptr;
        gboolean saved = FALSE;
        switch (format) {
        case platform::ImageFormat::png:
            saved = gdk_pixbuf_save_to_buffer(pixbuf_, &buffer, &size, "png", &error, nullptr);
            break;
        case platform::ImageFormat::jpeg:
            saved = gdk_pixbuf_save_to_buffer(pixbuf_, &buffer, &size, "jpeg", &error, "quality",
                                              "82", nullptr);
            break;
        case platform::ImageFormat::tiff:
            saved = gdk_pixbuf_save_to_buffer(pixbuf_, &buffer, &size, "tiff", &error, nullptr);
            break;
        }
        if (error) g_error_free(error);
        std::optional<std::string> bytes;
        // The bytes are copied out before the GLib buffer is freed.
        if (saved && buffer) bytes.emplace(buffer, size);
        g_free(buffer);
        return bytes;
    }

private:
    GdkPixbuf* pixbuf_;
};

// Decides from the header alone, before the loader allocates any pixel.
struct SizeGate {
    const platform::DecodeLimits& limits;
    bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto& gate = *static_cast<SizeGate*>(data);
    const auto& limits = gate.limits;
    // A limit of 0 is not applied. The product is taken in 64 bits: 70000x70000 is 4.9 billion and
    // would overflow 32.
    if (width <= 0 || height <= 0 ||
        (limits.maxSide &&
         (unsigned(width) > limits.maxSide || unsigned(height) > limits.maxSide)) ||
        (limits.maxPixels && std::uint64_t(width) * std::uint64_t(height) > limits.maxPixels)) {
        gate.refused = true;
        // The handler has no return value to stop the loader with, so it asks for the smallest
        // image until decode() sees the flag.
        gdk_pixbuf_loader_set_size(loader, 1, 1);
        return;
    }
    const Shrunk size = shrink(width, height, limits.longestSide);
    if (size.width != width || size.height != height)
        gdk_pixbuf_loader_set_size(loader, size.width, size.height);
}

} // namespace

std::unique_ptr<platform::Bitmap> PixbufCodec::decode(std::string_view bytes,
                                                      const platform::DecodeLimits& limits) const {
    if (bytes.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    SizeGate gate{limits};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &gate);
    bool failed = false;
    for (std::size_t at = 0; at < bytes.size() && !gate.refused && !failed; at += write_chunk) {
        const std::size_t count = std::min(write_chunk, bytes.size() - at);
        GError* error = nullptr;
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at),
                                     count, &error))
            failed = true;
        if (error) g_error_free(error);
    }
    // A loader must be closed before its last reference goes, even after a refusal. Closing also
    // reports input that ended too early.
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_close(loader, &error)) failed = true;
    if (error) g_error_free(error);
    std::unique_ptr<platform::Bitmap> bitmap;
    // This pixbuf is borrowed from the loader. The orientation call returns a reference of its
    // own, so the bitmap outlives the loader released below.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!failed && !gate.refused && pixbuf)
        if (GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf))
            bitmap = std::make_unique<PixbufBitmap>(oriented);
    g_object_unref(loader);
    return bitmap;
}

} // namespace gwpp::gtk
