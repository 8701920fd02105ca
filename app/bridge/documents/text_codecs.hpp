#pragma once
// Byte-level conversions between UTF-8 text and the characters of each encoding, with no mark
// and no substitution. Written by hand because the platform converters disagree with the
// documented behaviour on undefined code-page bytes and marks.

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::documents::codecs {

enum class ByteOrder { little, big };
enum class CodePage { windows1252, latin1 };

enum class DecodeProblem { none, invalid, binary };

struct Decoded {
    std::string text;
    DecodeProblem problem = DecodeProblem::none;
};

bool isValidUtf8(std::string_view bytes);
// Odd length or an unpaired surrogate is invalid; a U+0000 unit is binary.
Decoded decodeUtf16(std::string_view bytes, ByteOrder order);
std::string decodeCodePage(std::string_view bytes, CodePage page);

// nullopt when the text is not well-formed UTF-8 or holds a character the target lacks.
std::optional<std::string> encodeUtf16(std::string_view text, ByteOrder order);
std::optional<std::string> encodeCodePage(std::string_view text, CodePage page);

} // namespace gwpp::documents::codecs
