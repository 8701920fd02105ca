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
    std::size_t count = 0;
    std::size_t last = 0;  // offset of the block's last LF, when count > 0
    bool after_cr = false; // some LF here directly follows a CR
};

// The line feeds of the text, counted block by block, and where each block's first piece
// begins; the pieces are then cut in a second pass, so no list of positions is kept.
struct LineFeeds {
    std::vector<BlockFeeds> blocks;
    std::vector<std::size_t> first_line;  // index of the first piece ending in each block
    std::vector<std::size_t> first_begin; // offset where that piece begins
    std::size_t count = 0;
    std::size_t last_end = 0; // offset after the last LF (0 when there is none)
    bool after_cr = false;
};

} // namespace

// Calls found(position) for each LF of text[begin, end), in order.
template <typename Found>
static void each_line_feed(std::string_view text, std::size_t begin, std::size_t end, Found found) {
    const char* base = text.data();
    std::size_t at = begin;
    while (at < end) {
        const void* feed = std::memchr(base + at, '\n', end - at);
        if (feed == nullptr) break;
        auto position = static_cast<std::size_t>(static_cast<const char*>(feed) - base);
        found(position);
        at = position + 1;
    }
}

static std::size_t block_count(std::string_view text) {
    return std::max<std::size_t>(1, (text.size() + scan_block_bytes - 1) / scan_block_bytes);
}

// Runs each(b) for every block, on the pool when there is more than one.
template <typename Each>
static void for_each_block(std::size_t blocks, Each each) {
    if (blocks == 1)
        each(0);
    else
        in_worker_pool([&] { tbb::parallel_for(std::size_t{0}, blocks, each); });
}

static LineFeeds find_line_feeds(std::string_view text) {
    std::size_t blocks = block_count(text);
    LineFeeds feeds;
    feeds.blocks.resize(blocks);
    for_each_block(blocks, [&](std::size_t b) {
        std::size_t begin = b * scan_block_bytes;
        BlockFeeds& block = feeds.blocks[b];
        each_line_feed(text, begin, std::min(text.size(), begin + scan_block_bytes),
                       [&](std::size_t position) {
                           if (position > 0 && text[position - 1] == '\r') block.after_cr = true;
                           ++block.count;
                           block.last = position;
                       });
    });
    feeds.first_line.resize(blocks);
    feeds.first_begin.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const BlockFeeds& block = feeds.blocks[b];
        feeds.first_line[b] = feeds.count;
        feeds.first_begin[b] = feeds.last_end;
        feeds.count += block.count;
        if (block.count > 0) feeds.last_end = block.last + 1;
        feeds.after_cr = feeds.after_cr || block.after_cr;
    }
    return feeds;
}

// Builds the pieces between line feeds, and after the last one when with_last; strip shortens
// each piece from its end and is told whether a line feed follows the piece.
template <typename Strip>
static std::vector<std::string_view> pieces(std::string_view text, const LineFeeds& feeds,
                                            bool with_last, Strip strip) {
    std::vector<std::string_view> lines;
    const std::size_t count = feeds.count + (with_last ? 1 : 0);
    lines.reserve(count);
    if (feeds.blocks.size() > 1) touch_in_pool(lines.data(), count * sizeof(std::string_view));
    lines.resize(count);
    for_each_block(feeds.blocks.size(), [&](std::size_t b) {
        std::size_t begin = feeds.first_begin[b], line = feeds.first_line[b];
        std::size_t from = b * scan_block_bytes;
        each_line_feed(text, from, std::min(text.size(), from + scan_block_bytes),
                       [&](std::size_t position) {
                           lines[line++] = strip(text.substr(begin, position - begin), true);
                           begin = position + 1;
                       });
    });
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
