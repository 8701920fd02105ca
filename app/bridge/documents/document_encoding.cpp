/*
 * Converts between file bytes and UTF-8 text, driven by one table of encodings. When decoding,
 * readingOf chooses the encoding from the byte-order mark, the request or the fallback; decode
 * then drops the mark, refuses binary data and converts the rest. encodeText goes the other way
 * and puts the mark back. Bad input comes back as a failure that carries a sentence for the user.
 */
#include "document_encoding.hpp"

#include "base/large_buffer.hpp"
#include "text_codecs.hpp"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

namespace gwpp::documents {

namespace {

// How the bytes stand for characters, leaving the mark aside, so that an encoding with a mark and
// its plain form share one conversion.
enum class Characters { utf8, utf16LE, utf16BE, windows1252, latin1 };

// One encoding's facts: its value on the bridge, its name in messages, its mark bytes and its form
// without the mark.
struct EncodingRow {
    DocumentEncoding encoding;
    std::string_view wire;
    std::string_view display;
    // Empty when the encoding has no mark. An empty prefix matches any file, so such rows must
    // stay out of the list of marks looked for.
    std::string_view mark;
    DocumentEncoding plain;
    Characters characters;
};

using E = DocumentEncoding;
// The rows must follow the order of DocumentEncoding, because row() uses the enum value as the
// index: windows1252 is 6 and so is its row. A row out of place would give one encoding the name
// and conversion of another.
constexpr std::array<EncodingRow, 8> encodings = {{
    {E::utf8, "utf8", "UTF-8", "", E::utf8, Characters::utf8},
    {E::utf8BOM, "utf8-bom", "UTF-8 with BOM", "\xEF\xBB\xBF", E::utf8, Characters::utf8},
    {E::utf16LE, "utf16-le", "UTF-16 LE", "", E::utf16LE, Characters::utf16LE},
    {E::utf16LEBOM, "utf16-le-bom", "UTF-16 LE with BOM", "\xFF\xFE", E::utf16LE,
     Characters::utf16LE},
    {E::utf16BE, "utf16-be", "UTF-16 BE", "", E::utf16BE, Characters::utf16BE},
    {E::utf16BEBOM, "utf16-be-bom", "UTF-16 BE with BOM", "\xFE\xFF", E::utf16BE,
     Characters::utf16BE},
    {E::windows1252, "windows-1252", "Windows-1252", "", E::windows1252, Characters::windows1252},
    {E::latin1, "iso-8859-1", "ISO-8859-1", "", E::latin1, Characters::latin1},
}};

// Marks in the order they are looked for.
constexpr std::array<DocumentEncoding, 3> marked = {E::utf8BOM, E::utf16LEBOM, E::utf16BEBOM};

const EncodingRow& row(DocumentEncoding encoding) {
    return encodings[std::size_t(encoding)];
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

std::string invalidMessage(DocumentEncoding encoding) {
    return "This file is not valid " + std::string(displayName(encoding)) + " text.";
}

} // namespace

std::string_view wireName(DocumentEncoding encoding) {
    return row(encoding).wire;
}
std::string_view displayName(DocumentEncoding encoding) {
    return row(encoding).display;
}
DocumentEncoding plainVariant(DocumentEncoding encoding) {
    return row(encoding).plain;
}

std::optional<DocumentEncoding> encodingFromWireName(std::string_view name) {
    // The comparison is exact and case-sensitive: "utf8" is found, while the display name "UTF-8"
    // is not.
    for (const auto& r : encodings)
        if (r.wire == name) return r.encoding;
    return std::nullopt;
}

Failure makeEncodingError(std::string message) {
    return Failure{std::move(message), text_encoding_error_domain, 1};
}

Result<std::optional<DocumentEncoding>> fromRequest(const nlohmann::json& request,
                                                    std::string_view key) {
    // A request that is not an object counts as no choice, just like a missing or null key.
    if (!request.is_object()) return std::optional<DocumentEncoding>{};
    const auto found = request.find(key);
    if (found == request.end() || found->is_null()) return std::optional<DocumentEncoding>{};
    // An unknown name falls through to the same failure as a number or a list, so a bad choice is
    // not quietly read as the default.
    if (found->is_string())
        if (auto encoding = encodingFromWireName(found->get_ref<const std::string&>()))
            return std::optional<DocumentEncoding>{encoding};
    return makeEncodingError(std::string(unsupported_encoding_message));
}

namespace {

// What the bytes are read as: the encoding used and the length of its mark.
struct Reading {
    DocumentEncoding used;
    std::size_t markSize = 0;
    // True when UTF-8 was merely assumed, with no mark, request or fallback. An invalid file then
    // gets the message that suggests choosing an encoding.
    bool detected = false;
};

Result<Reading> readingOf(std::string_view bytes, std::optional<DocumentEncoding> requested,
                          std::optional<DocumentEncoding> fallback) {
    // This must come before the search for marks: FF FE 00 00 also starts with the UTF-16 LE mark
    // FF FE. The lengths are given because a view made from a plain literal would end at its first
    // zero byte.
    if (startsWith(bytes, {"\xFF\xFE\x00\x00", 4}) || startsWith(bytes, {"\x00\x00\xFE\xFF", 4}))
        return makeEncodingError(std::string(utf32_message));

    std::optional<DocumentEncoding> mark;
    for (DocumentEncoding candidate : marked)
        if (startsWith(bytes, row(candidate).mark)) {
            mark = candidate;
            break;
        }
    if (mark) {
        // A mark accepts a request for its own encoding or the plain form. A file that starts with
        // FF FE opens as either kind of UTF-16 LE, but a request for UTF-8 fails. The marked
        // encoding is reported in both cases, so encoding with it writes the mark again.
        if (requested && *requested != *mark && *requested != plainVariant(*mark))
            return makeEncodingError("This file has a " + std::string(displayName(*mark)) +
                                     " byte-order mark. Open it using that encoding.");
        return Reading{*mark, row(*mark).mark.size(), false};
    }
    // Without a mark in the file, a marked choice becomes its plain form: asking for utf8BOM gives
    // utf8. The fallback counts only when nothing was requested.
    return Reading{plainVariant(requested ? *requested : fallback.value_or(E::utf8)), 0,
                   !requested && !fallback};
}

} // namespace

Result<DecodedText> decode(std::string&& bytes, std::optional<DocumentEncoding> requested,
                           std::optional<DocumentEncoding> fallback) {
    // The bytes are only looked at until every test has passed, and moved after that. When one
    // fails they are still whole, and the overload below works out the reading again and makes the
    // failure message.
    auto reading = readingOf(bytes, requested, fallback);
    // UTF-8 without a mark is its own text: no copy of what may be megabytes.
    if (reading && reading->markSize == 0 && row(reading->used).characters == Characters::utf8 &&
        std::memchr(bytes.data(), 0, bytes.size()) == nullptr && codecs::isValidUtf8(bytes))
        return DecodedText{std::move(bytes), reading->used};
    return decode(std::string_view(bytes), requested, fallback);
}

Result<DecodedText> decode(std::string_view bytes, std::optional<DocumentEncoding> requested,
                           std::optional<DocumentEncoding> fallback) {
    auto reading = readingOf(bytes, requested, fallback);
    if (!reading) return reading.failure();
    const DocumentEncoding used = reading->used;
    const std::string_view body = bytes.substr(reading->markSize);
    const bool detected = reading->detected;
    // An encoding that was chosen or marked is named in the message; an assumed one gets the
    // general advice instead.
    auto invalid = [&] {
        return makeEncodingError(detected ? std::string(undetected_invalid_message)
                                          : invalidMessage(used));
    };
    const auto binary = [] { return makeEncodingError(std::string(binary_data_message)); };

    const Characters characters = row(used).characters;
    const bool utf16 = characters == Characters::utf16LE || characters == Characters::utf16BE;
    // A zero byte marks single-byte and UTF-8 data as binary. UTF-16 is left out because its
    // ordinary text holds zero bytes: "A" in little-endian is 41 00. Its decoder reports binary
    // data itself.
    if (!utf16 && std::memchr(body.data(), 0, body.size()) != nullptr) return binary();

    switch (characters) {
    case Characters::utf8:
        if (!codecs::isValidUtf8(body)) return invalid();
        return DecodedText{base::largeCopy(body), used};
    case Characters::utf16LE:
    case Characters::utf16BE: {
        auto decoded =
            codecs::decodeUtf16(body, characters == Characters::utf16LE ? codecs::ByteOrder::little
                                                                        : codecs::ByteOrder::big);
        if (decoded.problem == codecs::DecodeProblem::invalid) return invalid();
        if (decoded.problem == codecs::DecodeProblem::binary) return binary();
        return DecodedText{std::move(decoded.text), used};
    }
    case Characters::windows1252:
        // The code pages have no invalid result here; the zero-byte test above is the only one
        // that can refuse such a file.
        return DecodedText{codecs::decodeCodePage(body, codecs::CodePage::windows1252), used};
    case Characters::latin1:
        return DecodedText{codecs::decodeCodePage(body, codecs::CodePage::latin1), used};
    }
    // Each listed case has returned by now, so this is reached only by a value outside the enum.
    return invalid();
}

bool savedAsItself(std::string_view text, DocumentEncoding encoding) {
    // A marked encoding answers false even for valid text, since its file begins with bytes that
    // the text does not have.
    return row(encoding).characters == Characters::utf8 && row(encoding).mark.empty() &&
           codecs::isValidUtf8(text);
}

Result<std::string> encodeText(std::string_view text, DocumentEncoding encoding) {
    const EncodingRow& r = row(encoding);
    // Stays empty when the text cannot be written in this encoding, so one test after the switch
    // covers every case. Invalid UTF-8 text, for example, leaves it unset in the first case.
    std::optional<std::string> bytes;
    switch (r.characters) {
    case Characters::utf8:
        if (codecs::isValidUtf8(text)) bytes = base::largeCopy(text);
        break;
    case Characters::utf16LE:
        bytes = codecs::encodeUtf16(text, codecs::ByteOrder::little);
        break;
    case Characters::utf16BE:
        bytes = codecs::encodeUtf16(text, codecs::ByteOrder::big);
        break;
    case Characters::windows1252:
        bytes = codecs::encodeCodePage(text, codecs::CodePage::windows1252);
        break;
    case Characters::latin1:
        bytes = codecs::encodeCodePage(text, codecs::CodePage::latin1);
        break;
    }
    if (!bytes)
        return makeEncodingError("Some characters cannot be saved as " + std::string(r.display) +
                                 ". Use a Unicode encoding or remove those characters.");
    // Without a mark the encoded bytes are the whole file and are moved out, which saves a second
    // copy.
    if (r.mark.empty()) return std::move(*bytes);
    std::string marked_bytes;
    // Room for both parts is reserved at once. "A" as UTF-8 with a mark becomes EF BB BF 41.
    marked_bytes.reserve(r.mark.size() + bytes->size());
    marked_bytes.append(r.mark).append(*bytes);
    return marked_bytes;
}

} // namespace gwpp::documents
