#include "million_lines/line_rule.hpp"

#include "common/worker_pool.hpp"

#include <cstring>
#include <numeric>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace gwpp::million_lines {

// Texts run to hundreds of megabytes, so line feeds are found block by block on the pool.
constexpr std::size_t scan_block_bytes = std::size_t{1} << 20;
constexpr std::size_t join_grain_lines = 16'384;

namespace {

struct BlockFeeds {
    std::vector<std::size_t> positions;
    bool after_cr = false; // some LF here directly follows a CR
};

// The line feeds of the text, block by block, and where each block's first piece begins.
struct LineFeeds {
    std::vector<BlockFeeds> blocks;
    std::vector<std::size_t> first_line;  // index of the first piece ending in each block
    std::vector<std::size_t> first_begin; // offset where that piece begins
    std::size_t count = 0;
    std::size_t last_end = 0; // offset after the last LF (0 when there is none)
    bool after_cr = false;
};

} // namespace

static void find_in_block(std::string_view text, std::size_t begin, std::size_t end,
                          BlockFeeds& out) {
    const char* base = text.data();
    std::size_t at = begin;
    while (at < end) {
        const void* found = std::memchr(base + at, '\n', end - at);
        if (found == nullptr) break;
        auto position = static_cast<std::size_t>(static_cast<const char*>(found) - base);
        if (position > 0 && base[position - 1] == '\r') out.after_cr = true;
        out.positions.push_back(position);
        at = position + 1;
    }
}

static LineFeeds find_line_feeds(std::string_view text) {
    std::size_t blocks =
        std::max<std::size_t>(1, (text.size() + scan_block_bytes - 1) / scan_block_bytes);
    LineFeeds feeds;
    feeds.blocks.resize(blocks);
    auto scan = [&](std::size_t b) {
        std::size_t begin = b * scan_block_bytes;
        find_in_block(text, begin, std::min(text.size(), begin + scan_block_bytes),
                      feeds.blocks[b]);
    };
    if (blocks == 1)
        scan(0);
    else
        in_worker_pool([&] { tbb::parallel_for(std::size_t{0}, blocks, scan); });
    feeds.first_line.resize(blocks);
    feeds.first_begin.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const BlockFeeds& block = feeds.blocks[b];
        feeds.first_line[b] = feeds.count;
        feeds.first_begin[b] = feeds.last_end;
        feeds.count += block.positions.size();
        if (!block.positions.empty()) feeds.last_end = block.positions.back() + 1;
        feeds.after_cr = feeds.after_cr || block.after_cr;
    }
    return feeds;
}

// Builds the pieces between line feeds, and after the last one when with_last; strip shortens
// each piece from its end and is told whether a line feed follows the piece.
template <typename Strip>
static std::vector<std::string_view> pieces(std::string_view text, const LineFeeds& feeds,
                                            bool with_last, Strip strip) {
    std::vector<std::string_view> lines(feeds.count + (with_last ? 1 : 0));
    auto fill = [&](std::size_t b) {
        const std::vector<std::size_t>& positions = feeds.blocks[b].positions;
        std::size_t begin = feeds.first_begin[b];
        for (std::size_t j = 0; j < positions.size(); ++j) {
            lines[feeds.first_line[b] + j] = strip(text.substr(begin, positions[j] - begin), true);
            begin = positions[j] + 1;
        }
    };
    if (feeds.blocks.size() == 1)
        fill(0);
    else
        in_worker_pool([&] { tbb::parallel_for(std::size_t{0}, feeds.blocks.size(), fill); });
    if (with_last) lines.back() = strip(text.substr(feeds.last_end), false);
    return lines;
}

SplitText split_lines(std::string_view text) {
    LineFeeds feeds = find_line_feeds(text);
    SplitText split;
    split.separator = feeds.after_cr ? "\r\n" : "\n";
    split.lines = pieces(text, feeds, true, [](std::string_view line, bool) {
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    });
    return split;
}

std::vector<std::string_view> cut_scan_lines(std::string_view text) {
    LineFeeds feeds = find_line_feeds(text);
    bool with_last = feeds.last_end < text.size();
    return pieces(text, feeds, with_last, [](std::string_view line, bool before_lf) {
        if (before_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    });
}

std::string join_lines(std::span<const std::string_view> lines, std::string_view separator) {
    if (lines.empty()) return {};
    std::vector<std::size_t> offsets(lines.size() + 1, 0);
    for (std::size_t i = 0; i < lines.size(); ++i)
        offsets[i + 1] = offsets[i] + lines[i].size() + separator.size();
    std::string joined(offsets.back() - separator.size(), '\0');
    char* out = joined.data();
    in_worker_pool([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lines.size(), join_grain_lines),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) {
                                  char* at = out + offsets[i];
                                  std::memcpy(at, lines[i].data(), lines[i].size());
                                  if (i + 1 < lines.size())
                                      std::memcpy(at + lines[i].size(), separator.data(),
                                                  separator.size());
                              }
                          });
    });
    return joined;
}

} // namespace gwpp::million_lines
