#pragma once
// The Bitcoin commands: the hash set of one input and the Merkle tree of a list.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "wire/replies.hpp"
#include "wire/requests.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::bitcoin_crypto {

using Node = std::array<unsigned char, 32>;

Result<BtcHashReply> btc_hash(const BtcHashRequest& request);
Result<BtcMerkleReply> btc_merkle(const BtcMerkleRequest& request);

// Hex text to bytes: trimmed, one "0x"/"0X" dropped, inner white space ignored, digits of
// either case.
Result<SecretBytes> decode_hex(std::string_view text);

// One 64-digit lower-case hex text per node, bytes reversed in transaction-id mode.
std::vector<std::string> merkle_levels_hex(const std::vector<Node>& nodes, bool txid);

} // namespace gwpp::bitcoin_crypto
