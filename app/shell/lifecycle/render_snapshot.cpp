/*
 * Judges a page snapshot by counting distinct colours on a six by six grid of pixels.
 * looksRendered checks the size and the buffer first, because renderSamplePositions needs an
 * extent of at least 1 to stay inside the image.
 */
#include "shell/lifecycle/render_snapshot.hpp"

#include <algorithm>
#include <set>

namespace gwpp {

// For 64 pixels the offset is 5, giving 5, 15, 26, 37, 47 and 58; very short sides repeat
// positions.
std::vector<int> renderSamplePositions(int extent) {
    std::vector<int> positions;
    for (int i = 0; i < render_sample_grid; ++i)
        positions.push_back(std::min(extent / 12 + (i * extent) / render_sample_grid, extent - 1));
    return positions;
}

bool looksRendered(const platform::RgbaImage& image) {
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4)
        return false;
    const auto columns = renderSamplePositions(image.width);
    std::set<unsigned> colours;
    for (const int y : renderSamplePositions(image.height)) {
        for (const int x : columns) {
            const auto* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            colours.insert(unsigned(pixel[0]) << 16 | unsigned(pixel[1]) << 8 | pixel[2]);
            // A fourth colour cannot change the answer.
            if (colours.size() > render_healthy_colours) return true;
        }
    }
    return colours.size() >= render_healthy_colours;
}

} // namespace gwpp
