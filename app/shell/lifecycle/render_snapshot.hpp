#pragma once
// Whether a snapshot of a page shows a picture at all: a page that stopped painting shows
// one or two flat colours.

#include "platform/web_view.hpp"

#include <vector>

namespace gwpp {

inline constexpr int render_snapshot_width = 64;
inline constexpr int render_sample_grid = 6;
inline constexpr std::size_t render_healthy_colours = 3;

// The sample positions along one side of `extent` pixels, never outside it.
std::vector<int> renderSamplePositions(int extent);
// At least three distinct colours among the grid's samples.
bool looksRendered(const platform::RgbaImage& image);

} // namespace gwpp
