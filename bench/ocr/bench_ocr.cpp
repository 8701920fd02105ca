// The application's text recognizer on PNG files, timed inside one process: the first call
// (which loads the model) and the later ones. Also draws the benchmark's images.
//   bench_ocr images DIR            writes DIR/page.png (20 lines) and DIR/line.png (one line)
//   bench_ocr read IMAGE CALLS OUT  prints "first S" and "later S" (median), lines to OUT

#include "base/tests/temp_folder.hpp"
#include "bridge/image_cards/card_source.hpp"
#include "platform/gtk/tesseract_recognizer.hpp"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* words[] = {"quartz", "ledger", "window", "garden", "silver", "motion",
                                 "harbor", "pencil", "river",  "candle", "forest", "number",
                                 "planet", "bridge", "copper", "meadow", "signal", "winter"};

std::string lineOfWords(int seed, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i) line += ' ';
        line += words[(seed * 7 + i * 5) % std::size(words)];
    }
    return line + " " + std::to_string(seed * 37 + 11);
}

void drawText(const std::string& path, int width, int height, const std::vector<std::string>& lines,
              double size, double step) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    double y = size * 1.3;
    for (const auto& line : lines) {
        cairo_move_to(cr, 40, y);
        cairo_show_text(cr, line.c_str());
        y += step;
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int images(const std::string& folder) {
    std::vector<std::string> page;
    for (int i = 0; i < 20; ++i)
        page.push_back(lineOfWords(i, 7));
    drawText(folder + "/page.png", 2048, 1024, page, 34, 49);
    drawText(folder + "/line.png", 1600, 200, {lineOfWords(3, 6)}, 64, 0);
    return 0;
}

int read(const std::string& image, int calls, const std::string& out) {
    const std::string png = gwpp::testing::readBytes(image);
    const auto size = gwpp::cards::imagePixelSize(png);
    if (!size) return std::fprintf(stderr, "not a PNG: %s\n", image.c_str()), 1;
    gwpp::gtk::TesseractRecognizer recognizer;
    std::vector<double> later;
    std::vector<std::string> lines;
    for (int call = 0; call < calls; ++call) {
        const auto start = std::chrono::steady_clock::now();
        auto result = recognizer.recognizeLines(png, size->width, size->height);
        const double took = seconds(start);
        if (!result) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
        if (call == 0)
            std::printf("first %.4f\n", took);
        else
            later.push_back(took);
        lines = std::move(*result);
    }
    std::sort(later.begin(), later.end());
    if (!later.empty()) std::printf("later %.4f\n", later[later.size() / 2]);
    std::ofstream text(out);
    for (const auto& line : lines)
        text << line << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "images") return images(args[1]);
    if (args.size() == 4 && args[0] == "read") return read(args[1], std::stoi(args[2]), args[3]);
    std::fprintf(stderr, "usage: bench_ocr images DIR | bench_ocr read IMAGE CALLS OUT\n");
    return 2;
}
