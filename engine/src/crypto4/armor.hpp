#pragma once
// The text form of a locked file: armor lines, header lines and the base64 body.

#include "common/result.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::crypto4 {

inline constexpr std::string_view begin_line = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
inline constexpr std::string_view end_line = "-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
inline constexpr std::string_view cipher_line =
    "Cipher: 4D-IZER \xC2\xB7 Proprietary 4-Layer Vault";
inline constexpr std::string_view key_id_prefix = "Key-ID: ";
inline constexpr std::string_view key_mode_required = "Key-Mode: 2FA-Required";
inline constexpr std::string_view key_mode_personal = "Key-Mode: Personal-Vault";
inline constexpr std::string_view recovery_prefix = "Recovery: ";
inline constexpr std::size_t body_line_length = 76;

inline constexpr const char* not_locked =
    "This file is not locked with Glyphwick++ Vezizodozizi +4.";
inline constexpr const char* incomplete = "This locked file is incomplete or corrupted.";
inline constexpr const char* not_an_archive =
    "This locked file is damaged or not a valid Glyphwick++ Vezizodozizi +4 archive.";

// The one locked test of the engine: trimmed of white space, at least the begin line long,
// starting with the begin line and ending with the end line.
bool is_locked(std::string_view text);

// Lines of 76 characters joined by a line feed, none before the first or after the last.
std::string wrap_base64_lines(std::string_view base64);

struct ArmorFields {
    int version = 1;
    std::optional<std::string> key_id; // version 3: the key's fingerprint
    bool require_private_key = false;  // version 3: the key-mode line
    std::optional<std::string> recovery_base64;
};

// The whole locked text, a line feed after every line; the container becomes the body. It is
// written into `block` when that holds room enough.
std::string assemble_locked_text(const ArmorFields& fields,
                                 std::span<const unsigned char> container, std::string block = {});

// An empty text with room for the locked text of a container of at most `container_bytes`, its
// pages first touched by the pool, `spared` threads left to work beside it.
std::string locked_text_block(const ArmorFields& fields, std::size_t container_bytes, int spared);

// The pieces strictly between the first and the last line of the trimmed text, each
// trimmed. Fewer than three pieces: none.
std::optional<std::vector<std::string_view>> inner_lines(std::string_view text);

// Whether a trimmed line begins with the prefix, ASCII letter case aside.
bool starts_with_ascii_ci(std::string_view line, std::string_view prefix);

// The first `chars` characters of the body, read from the front alone; fewer when the body
// holds fewer or the text is not a locked text.
std::string body_prefix(std::string_view text, std::size_t chars);

// The body text of a locked text: inner lines that are neither empty nor header lines,
// joined. Failure: "incomplete" for fewer than three lines.
Result<std::string> body_text(std::string_view text);

} // namespace gwpp::crypto4
