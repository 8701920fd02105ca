#pragma once
// A compact JSON text being written: members and elements get their commas by themselves.
// The text may hold plaintext (unlock replies, bundles), so it lives in wiping storage.

#include "common/secret.hpp"
#include "wire/replies.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace gwpp {

// Whether the text holds no byte that a JSON string escapes or checks, line feeds aside: its
// lines are then written as they are.
bool plain_lines(std::string_view text);

class JsonOut {
public:
    JsonOut();

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // A member name; the next value written is its value.
    void key(std::string_view name);

    void string(std::string_view text);
    // The lines as one string, written as string() would write them joined.
    void joined_string(const JoinedLines& text);
    // An array of the texts, as string() would write each.
    void string_array(const std::vector<std::string_view>& texts);
    void uint64(std::uint64_t value);
    void uint128(u128 value);
    void f64(double value); // null when not finite
    void boolean(bool value);
    void null();

    const SecretString& text() const { return out_; }
    SecretString take() { return std::move(out_); }

private:
    void before_value();
    void long_string(std::string_view text);
    void append_joined(const std::vector<std::string_view>& texts, std::string_view between,
                       bool plain = false);

    SecretString out_;
    bool after_value_ = false;
};

} // namespace gwpp
