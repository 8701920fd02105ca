#include "million_lines/dedupe.hpp"

#include "common/worker_pool.hpp"

#include <bit>
#include <cstdint>
#include <functional>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace gwpp::million_lines {

// Lines are spread over shards by hash; each shard walks its own lines in input order, so the
// first occurrence wins exactly as in one sequential pass, with every shard on its own worker.
constexpr unsigned shard_bits = 6;
constexpr std::size_t shard_count = std::size_t{1} << shard_bits;
constexpr std::size_t block_lines = 65'536;

namespace {

// Open addressing over line indices: the standard sets would allocate a node per line.
class LineTable {
public:
    LineTable(const std::vector<std::string_view>& lines, const std::vector<std::uint64_t>& hashes,
              std::size_t expected)
        : lines_(lines), hashes_(hashes),
          slots_(std::bit_ceil(std::max<std::size_t>(16, expected * 2)), 0),
          mask_(slots_.size() - 1) {}

    // False when an equal line is in the table already.
    bool insert(std::size_t index) {
        std::uint64_t hash = hashes_[index];
        for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            std::size_t held = slots_[slot];
            if (held == 0) {
                slots_[slot] = index + 1;
                return true;
            }
            if (hashes_[held - 1] == hash && lines_[held - 1] == lines_[index]) return false;
        }
    }

private:
    const std::vector<std::string_view>& lines_;
    const std::vector<std::uint64_t>& hashes_;
    std::vector<std::size_t> slots_; // line index + 1; 0 is free
    std::size_t mask_;
};

} // namespace

std::vector<std::string_view> drop_repeated_lines(std::vector<std::string_view> lines) {
    std::size_t blocks = (lines.size() + block_lines - 1) / block_lines;
    std::vector<std::uint64_t> hashes;
    hashes.reserve(lines.size());
    touch_in_pool(hashes.data(), lines.size() * sizeof(std::uint64_t));
    hashes.resize(lines.size());
    // by_shard[block * shard_count + shard]: that block's line indices of that shard, in order
    std::vector<std::vector<std::size_t>> by_shard(blocks * shard_count);
    std::vector<std::uint8_t> repeated(lines.size(), 0);
    in_worker_pool([&] {
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t block) {
            std::size_t end = std::min(lines.size(), (block + 1) * block_lines);
            for (std::size_t i = block * block_lines; i < end; ++i) {
                hashes[i] = std::hash<std::string_view>{}(lines[i]);
                by_shard[block * shard_count + (hashes[i] >> (64 - shard_bits))].push_back(i);
            }
        });
        tbb::parallel_for(std::size_t{0}, shard_count, [&](std::size_t shard) {
            std::size_t expected = 0;
            for (std::size_t block = 0; block < blocks; ++block)
                expected += by_shard[block * shard_count + shard].size();
            LineTable seen(lines, hashes, expected);
            for (std::size_t block = 0; block < blocks; ++block)
                for (std::size_t i : by_shard[block * shard_count + shard])
                    if (!seen.insert(i)) repeated[i] = 1;
        });
    });
    std::size_t count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!repeated[i]) lines[count++] = lines[i];
    lines.resize(count);
    return lines;
}

} // namespace gwpp::million_lines
