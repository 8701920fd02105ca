#pragma once
// Print text drawn by cairo onto a transparent canvas, as PNG bytes: what the page's pad sends,
// without a hand.

#include <cairo.h>
#include <string>
#include <vector>

namespace gwpp::testing {

inline cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Black lines of bold sans text, one under the other; alpha is 0 everywhere else.
inline std::string drawnTextPng(int width, int height, const std::vector<std::string>& lines,
                                double size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    double y = size * 1.2;
    for (const auto& line : lines) {
        cairo_move_to(cr, size * 0.5, y);
        cairo_show_text(cr, line.c_str());
        y += size * 1.6;
    }
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendPng, &png);
    cairo_surface_destroy(surface);
    return png;
}

} // namespace gwpp::testing
