#pragma once
// The binary container inside a locked text: the header (the additional data of the two
// GCM layers) and the layer-4 output, with the reader's bounds and their sentences.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "crypto4/layer_keys.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gwpp::crypto4 {

inline constexpr std::uint8_t flag_bundle = 0x01;
inline constexpr std::uint8_t flag_require_private_key = 0x02;

struct LockedFileHeader {
    std::uint8_t version = 1;
    std::uint8_t flags = 0;                     // version 3 only
    std::array<unsigned char, 32> key_digest{}; // version 3 only
    std::uint32_t iterations = lock_iterations;
    std::array<unsigned char, 32> salt{};
    std::array<unsigned char, 12> n1{};
    std::array<unsigned char, 16> iv2{};
    std::array<unsigned char, 12> n3{};
    std::array<unsigned char, 12> n4{};
    std::vector<unsigned char> wrapped_key;

    LayerNonces nonces() const { return {n1, iv2, n3, n4}; }
};

// The header proper, in table order: 98 + n bytes, or 131 + n for version 3.
std::vector<unsigned char> encode_header(const LockedFileHeader& header);

struct LockedFile {
    LockedFileHeader header;
    SecretBytes bytes;           // the decoded container, opened in place
    std::size_t header_size = 0; // the header proper: additional data of layers 3 and 4

    Bytes header_bytes() const { return Bytes(bytes).first(header_size); }
    MutableBytes sealed() { return MutableBytes(bytes).subspan(header_size); }
};

// The derivation's inputs (round count, salt and the three layer nonces) read from the front
// of a locked text's body alone, so that the keys can be derived before the whole body is
// decoded; the other fields stay unset. Nothing when they cannot be read so or the round count
// is out of bounds: the full reader then decides.
std::optional<LockedFileHeader> peek_key_inputs(std::string_view text);

// Reads the body of a locked text and its header, checking every bound in order.
Result<LockedFile> parse_locked_file(std::string_view text);

} // namespace gwpp::crypto4
