/*
 * Builds the info reply by appending fixed texts and one number at a cursor that moves through the
 * caller's buffer. The length is the distance the cursor has moved, and no terminating zero is
 * written.
 */
#include "wire/info_reply.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace gwpp::wire {

static constexpr std::string_view engine_name = "gwpp-engine";
static constexpr std::string_view engine_version = "1.78.2";
static constexpr std::array<std::string_view, 7> engine_features = {
    "vavodu+4",      "bitcoin-secp256k1", "braid-parallel", "zeroize",
    "million-lines", "security-audit",    "massive-csv"};

std::size_t write_info_reply(std::uint64_t threads, char* out) {
    // Every text here is plain ASCII with nothing to escape.
    char* p = out;
    // Copies without a bound, so the texts above must fit the capacity together: with a thread
    // count of 20 digits the reply takes 190 of the 256 bytes.
    auto put = [&](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    put("{\"name\":\"");
    put(engine_name);
    put("\",\"version\":\"");
    put(engine_version);
    put("\",\"threads\":");
    p = std::to_chars(p, out + info_reply_capacity, threads).ptr;
    put(",\"features\":[");
    for (std::size_t i = 0; i < engine_features.size(); ++i) {
        if (i > 0) put(",");
        put("\"");
        put(engine_features[i]);
        put("\"");
    }
    put("]}");
    return static_cast<std::size_t>(p - out);
}

} // namespace gwpp::wire
