#pragma once
// The eight document encodings: names, the bridge value, and the one decoder and encoder that
// every window, the folder tools and the project services share.

#include "base/result.hpp"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::documents {

// The order is the index 0 to 7; "no choice" is std::nullopt, never a ninth case.
enum class DocumentEncoding : std::uint8_t {
    utf8,
    utf8BOM,
    utf16LE,
    utf16LEBOM,
    utf16BE,
    utf16BEBOM,
    windows1252,
    latin1,
};

inline constexpr const char* text_encoding_error_domain = "Glyphwick++ Text Encoding";
inline constexpr std::string_view unsupported_encoding_message =
    "Choose a supported text encoding.";
inline constexpr std::string_view utf32_message = "UTF-32 files are unsupported.";
inline constexpr std::string_view binary_data_message =
    "This file contains binary data and cannot be opened as text.";
inline constexpr std::string_view undetected_invalid_message =
    "This file is not valid UTF-8 text. Try File → Open with Encoding.";

std::string_view wireName(DocumentEncoding encoding);
std::string_view displayName(DocumentEncoding encoding);
// The same characters without a byte-order mark.
DocumentEncoding plainVariant(DocumentEncoding encoding);
// Exact wire name match, else nullopt.
std::optional<DocumentEncoding> encodingFromWireName(std::string_view name);

// Reads request[key]: missing or null is no choice; a wire name is its case; anything else fails.
Result<std::optional<DocumentEncoding>> fromRequest(const nlohmann::json& request,
                                                    std::string_view key = "encoding");

struct DecodedText {
    std::string text; // UTF-8
    DocumentEncoding encoding;
};

// requested is an explicit choice; fallback applies only with no mark and nothing requested.
// Owned bytes that are UTF-8 without a mark become the text without a copy.
Result<DecodedText> decode(std::string&& bytes, std::optional<DocumentEncoding> requested,
                           std::optional<DocumentEncoding> fallback);
Result<DecodedText> decode(std::string_view bytes, std::optional<DocumentEncoding> requested,
                           std::optional<DocumentEncoding> fallback);

// text is UTF-8; the marked cases write their mark first.
Result<std::string> encodeText(std::string_view text, DocumentEncoding encoding);

// Whether text encoded so is its own bytes (valid UTF-8, no mark): then it needs no copy.
bool savedAsItself(std::string_view text, DocumentEncoding encoding);

Failure makeEncodingError(std::string message);

} // namespace gwpp::documents
