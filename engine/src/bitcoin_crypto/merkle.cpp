/*
 * Builds a Merkle tree from the leaves up, recording each level as hex on the way. Nodes stay in
 * internal byte order throughout; reversal happens only when ids are read and when text is
 * written. In any mode but "txid", each item is hashed as text to make its leaf.
 */
#include "bitcoin_crypto/bitcoin_crypto.hpp"
#include "bitcoin_crypto/digests.hpp"
#include "wire/elapsed_ms.hpp"
#include "wire/unicode.hpp"

#include <algorithm>

namespace gwpp::bitcoin_crypto {

static constexpr std::string_view no_items = "Provide at least one transaction ID or line.";
static constexpr std::string_view txid_mode = "txid";

std::vector<std::string> merkle_levels_hex(const std::vector<Node>& nodes, bool txid) {
    std::vector<std::string> texts;
    texts.reserve(nodes.size());
    // Taken by value, so reversing it leaves the tree's own node untouched.
    for (Node node : nodes) {
        if (txid) std::reverse(node.begin(), node.end());
        texts.push_back(lower_hex(node));
    }
    return texts;
}

static Result<Node> leaf_of(std::string_view item, bool txid) {
    if (!txid) return double_sha256(bytes_of(item));
    auto decoded = decode_hex(item);
    if (!decoded) return decoded.failure();
    if (decoded->size() != Node().size())
        return fail("Expected 32-byte TXID, got " + std::to_string(decoded->size()) + " bytes.");
    // Ids are written in display order; the tree works in internal order.
    Node leaf;
    std::reverse_copy(decoded->begin(), decoded->end(), leaf.begin());
    return leaf;
}

Result<BtcMerkleReply> btc_merkle(const BtcMerkleRequest& request) {
    MonotonicTime start = monotonic_now();
    bool txid = request.mode == txid_mode;

    std::vector<Node> level;
    for (const auto& item : request.items) {
        std::string_view trimmed = trim_unicode_white_space(item);
        // Blank items are skipped and do not count as leaves.
        if (trimmed.empty()) continue;
        auto leaf = leaf_of(trimmed, txid);
        if (!leaf) return leaf.failure();
        level.push_back(*leaf);
    }
    // Guards level.front() below, which needs a node.
    if (level.empty()) return fail(std::string(no_items));

    BtcMerkleReply reply;
    reply.leaf_count = level.size();
    reply.levels.push_back(merkle_levels_hex(level, txid));
    // Each pass halves the level, rounding up: 5 nodes become 3, then 2, then 1. A single leaf
    // skips the loop and is itself the root.
    while (level.size() > 1) {
        std::vector<Node> parents;
        parents.reserve((level.size() + 1) / 2);
        for (std::size_t i = 0; i < level.size(); i += 2) {
            // The last node of an odd level is paired with itself: with 3 nodes, i = 2 joins node
            // 2 to node 2.
            const Node& right = i + 1 < level.size() ? level[i + 1] : level[i];
            std::array<unsigned char, 64> pair;
            std::copy(level[i].begin(), level[i].end(), pair.begin());
            std::copy(right.begin(), right.end(), pair.begin() + 32);
            parents.push_back(double_sha256(pair));
        }
        level = std::move(parents);
        reply.levels.push_back(merkle_levels_hex(level, txid));
    }
    Node root = level.front();
    reply.root = lower_hex(root);
    // The reply carries both byte orders whatever the mode, unlike the levels, which follow it.
    std::reverse(root.begin(), root.end());
    reply.root_display_txid = lower_hex(root);
    reply.elapsed_ms = elapsed_ms_since(start);
    return reply;
}

} // namespace gwpp::bitcoin_crypto
