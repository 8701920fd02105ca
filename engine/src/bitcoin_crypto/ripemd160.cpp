// RIPEMD-160 (ISO/IEC 10118-3), our own: the engine must not depend on the crypto library
// keeping this digest in its default provider.
#include "bitcoin_crypto/digests.hpp"

#include <bit>
#include <cstdint>

namespace gwpp::bitcoin_crypto {

namespace {

// Message word order and rotation amounts of the left and right lines, round by round.
constexpr std::uint8_t left_word[80] = {
    0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
    10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
    2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
    14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// Both word tables hold each index 0 to 15 once per group of 16 entries, so every round uses the
// whole block.
constexpr std::uint8_t right_word[80] = {
    5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
    0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
    11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
    9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
// Rotation for step j, matched to the word table entry at the same index.
constexpr std::uint8_t left_shift[80] = {
    11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
    11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
    14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
    8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t right_shift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// One constant per round, not per step; the zero means the first left round and the last right
// round add nothing.
constexpr std::uint32_t left_constant[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc,
                                            0xa953fd4e};
constexpr std::uint32_t right_constant[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9,
                                             0x00000000};

// The five boolean functions; the right line uses them in reverse round order.
std::uint32_t mix(int function, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // Function is 0 to 4, with 4 falling to the default. In case 1 the bits of x choose between y
    // and z; in case 3 the bits of z choose between x and y.
    switch (function) {
    case 0:
        return x ^ y ^ z;
    case 1:
        return (x & y) | (~x & z);
    case 2:
        return (x | ~y) ^ z;
    case 3:
        return (x & z) | (y & ~z);
    default:
        return x ^ (y | ~z);
    }
}

std::uint32_t load_le(const unsigned char* p) {
    // Gives the same word on any host byte order: 01 02 03 04 reads as 0x04030201. Widening before
    // the shift keeps a high top byte from overflowing a signed int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void compress(std::uint32_t (&state)[5], const unsigned char* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load_le(block + 4 * i);

    std::uint32_t al = state[0], bl = state[1], cl = state[2], dl = state[3], el = state[4];
    // Both lines start from the same state and run apart until they are joined at the end.
    std::uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int j = 0; j < 80; ++j) {
        // Steps 0 to 15 are round 0, 16 to 31 round 1, up to round 4. Sums wrap modulo 2^32, as
        // the algorithm wants.
        const int round = j / 16;
        std::uint32_t t =
            std::rotl(al + mix(round, bl, cl, dl) + x[left_word[j]] + left_constant[round],
                      left_shift[j]) +
            el;
        // The order matters: each register is read before it is overwritten, and t was computed
        // from the old values.
        al = el, el = dl, dl = std::rotl(cl, 10), cl = bl, bl = t;
        t = std::rotl(ar + mix(4 - round, br, cr, dr) + x[right_word[j]] + right_constant[round],
                      right_shift[j]) +
            er;
        ar = er, er = dr, dr = std::rotl(cr, 10), cr = br, br = t;
    }
    // Joins the two lines with the old state, shifted by one place. The new first word waits in t,
    // because state[0] is still needed for state[4].
    const std::uint32_t t = state[1] + cl + dr;
    state[1] = state[2] + dl + er;
    state[2] = state[3] + el + ar;
    state[3] = state[4] + al + br;
    state[4] = state[0] + bl + cr;
    state[0] = t;
}

} // namespace

std::array<unsigned char, 20> ripemd160(Bytes data) {
    // One padded copy of the whole message: 0x80, zeros, then the bit length little-endian.
    SecretBytes message(data.begin(), data.end());
    // Taken from data, not from message, which is about to grow.
    const std::uint64_t bit_length = std::uint64_t(data.size()) * 8;
    message.push_back(0x80);
    // Leaves exactly 8 bytes for the length. A 3-byte message is padded to 56 and fills one block;
    // a 56-byte one already has 57 with the marker, so it runs on to 120 and takes two.
    while (message.size() % 64 != 56)
        message.push_back(0);
    for (int i = 0; i < 8; ++i)
        message.push_back(static_cast<unsigned char>(bit_length >> (8 * i)));

    std::uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    // The padded size is a multiple of 64 and never 0, so even empty data is compressed once.
    for (std::size_t offset = 0; offset < message.size(); offset += 64)
        compress(state, message.data() + offset);

    std::array<unsigned char, 20> digest{};
    // Writes each word lowest byte first: digest[5] is state[1] >> 8.
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
    return digest;
}

} // namespace gwpp::bitcoin_crypto
