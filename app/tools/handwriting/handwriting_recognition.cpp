/*
 * Turns a Base64 PNG into one line of text by way of a recognizer that the caller supplies. The
 * bytes are decoded, then checked from the cheapest test to the header facts, and only an image
 * that passes them all reaches the recognizer. Its lines then go through joinRecognizedLines,
 * while its failure is handed back unchanged.
 */
#include "tools/handwriting/handwriting_recognition.hpp"

#include "base/base64_decode.hpp"
#include "base/characters.hpp"
#include "bridge/image_cards/card_source.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace gwpp::handwriting {

namespace {

constexpr std::string_view png_signature = "\x89PNG\r\n\x1A\n";

// Sets next to the start of the following code point. U8_NEXT moves on even over ill-formed bytes,
// so the caller's loop ends; such bytes give a negative c and count as text.
bool isWhiteSpaceAt(std::string_view text, std::size_t at, std::size_t& next) {
    const auto length = static_cast<std::int32_t>(text.size());
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, length, c);
    next = static_cast<std::size_t>(offset);
    return c >= 0 && u_isUWhiteSpace(c);
}

} // namespace

std::string joinRecognizedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) {
        if (&line != &lines.front()) joined += ' ';
        joined += line;
    }
    std::string out;
    bool gap = false;
    for (std::size_t at = 0, next = 0; at < joined.size(); at = next) {
        if (isWhiteSpaceAt(joined, at, next)) {
            // A gap is only noted here and written before the next visible character, which trims
            // both ends: "one " and " two" join as "one   two" and leave as "one two".
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out.append(joined, at, next - at);
    }
    return std::string(base::firstCharacters(out, max_result_characters));
}

Result<std::string> recognize(std::string_view base64Png, platform::TextRecognizer& recognizer) {
    const auto bytes = base::decodeBase64Strict(base64Png);
    // The signature comes before the size, so a huge file that is no PNG is called unreadable, not
    // too large.
    if (!bytes || !bytes->starts_with(png_signature))
        return fail(platform::unreadable_image_message);
    if (bytes->size() > max_png_bytes) return fail(image_too_large_message);
    const auto facts = cards::probeImage(*bytes);
    if (!facts || facts->type != cards::ImageType::png || !facts->singleImage || !facts->complete)
        return fail(platform::unreadable_image_message);
    if (facts->width < 1 || facts->height < 1) return fail(platform::unreadable_image_message);
    // Widened before multiplying. 2048 x 1024 is exactly 2,097,152 pixels and passes; 2048 x 1025
    // has both sides in range but 2,099,200 pixels.
    if (facts->width > max_image_side || facts->height > max_image_side ||
        static_cast<unsigned long long>(facts->width) * facts->height > max_image_pixels)
        return fail(image_too_large_message);
    auto lines = recognizer.recognizeLines(*bytes, facts->width, facts->height);
    if (!lines) return lines.failure();
    return joinRecognizedLines(*lines);
}

} // namespace gwpp::handwriting
