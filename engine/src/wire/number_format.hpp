#pragma once
// Numbers as the engine writes them, in replies and in the reader's messages alike.

#include "wire/replies.hpp"

#include <cstdint>
#include <string>

namespace gwpp {

// A finite double with the fewest digits that read back as the same value: plain notation
// for decimal exponents -5..15 (320.0, 0.00001), scientific otherwise (1e+16, 2.5e-7).
std::string format_f64(double value);

std::string format_u128(u128 value);

} // namespace gwpp
