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

struct LineFeeds {
    std::vector<std::size_t> positions;
    bool after_cr = false; // some LF directly follows a CR
};

} // namespace

static void find_in_block(std::string_view text, std::size_t begin, std::size_t end,
                          LineFeeds& out) {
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
    std::size_t blocks = (text.size() + scan_block_bytes - 1) / scan_block_bytes;
    if (blocks <= 1) {
        LineFeeds all;
        find_in_block(text, 0, text.size(), all);
        return all;
    }
    std::vector<LineFeeds> parts(blocks);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
            std::size_t begin = b * scan_block_bytes;
            find_in_block(text, begin, std::min(text.size(), begin + scan_block_bytes), parts[b]);
        });
    });
    std::vector<std::size_t> offsets(blocks + 1, 0);
    LineFeeds all;
    for (std::size_t b = 0; b < blocks; ++b) {
        offsets[b + 1] = offsets[b] + parts[b].positions.size();
        all.after_cr = all.after_cr || parts[b].after_cr;
    }
    all.positions.resize(offsets[blocks]);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
            std::copy(parts[b].positions.begin(), parts[b].positions.end(),
                      all.positions.begin() + static_cast<std::ptrdiff_t>(offsets[b]));
            std::vector<std::size_t>().swap(parts[b].positions);
        });
    });
    return all;
}

// Builds the pieces between line feeds; strip shortens each piece from its end and is told
// whether a line feed follows the piece.
template <typename Strip>
static std::vector<std::string_view>
pieces(std::string_view text, const std::vector<std::size_t>& feeds, bool with_last, Strip strip) {
    std::vector<std::string_view> lines(feeds.size() + (with_last ? 1 : 0));
    auto piece = [&](std::size_t i) {
        std::size_t begin = i == 0 ? 0 : feeds[i - 1] + 1;
        std::size_t end = i < feeds.size() ? feeds[i] : text.size();
        lines[i] = strip(text.substr(begin, end - begin), i < feeds.size());
    };
    in_worker_pool([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lines.size(), join_grain_lines),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i)
                                  piece(i);
                          });
    });
    return lines;
}

SplitText split_lines(std::string_view text) {
    LineFeeds feeds = find_line_feeds(text);
    SplitText split;
    split.separator = feeds.after_cr ? "\r\n" : "\n";
    split.lines = pieces(text, feeds.positions, true, [](std::string_view line, bool) {
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    });
    return split;
}

std::vector<std::string_view> cut_scan_lines(std::string_view text) {
    LineFeeds feeds = find_line_feeds(text);
    bool with_last =
        feeds.positions.empty() ? !text.empty() : feeds.positions.back() + 1 < text.size();
    return pieces(text, feeds.positions, with_last, [](std::string_view line, bool before_lf) {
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
