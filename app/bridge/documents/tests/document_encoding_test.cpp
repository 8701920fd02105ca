/*
 * Pins down the conversion between file bytes and UTF-8 text, along with the encodings' names and
 * the choice of encoding in a JSON request. Two tables give exact inputs, outputs and error
 * messages, and one loop runs each table. The round trips then feed the output of encodeText back
 * into decode, so a mistake made in one direction shows as changed text. Two tests cast 0 to 7 to
 * the enum and so depend on its order.
 */
#include "bridge/documents/document_encoding.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace gwpp::documents {
namespace {

using E = DocumentEncoding;
using std::nullopt;
using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    std::string bytes;
    // A request must agree with a byte-order mark. Plain UTF-8 against a UTF-8 mark is accepted
    // and reported as the marked encoding, while Windows-1252 against the same mark fails.
    std::optional<E> requested;
    // Gives way to a byte-order mark. A marked fallback is read in its plain form when the bytes
    // have no mark: 00 61 with utf16BEBOM gives "a" as utf16BE.
    std::optional<E> fallback;
    std::string expected; // the text, or the error message when encoding is nullopt
    std::optional<E> encoding;
};

// Literals containing a NUL carry the s suffix, which keeps their full length; a plain literal
// would end at the first NUL. Marks are split from a following a, b or c because a hex escape
// swallows every hex digit after it. FF FE 00 00 also starts with the UTF-16 LE mark, so UTF-32
// has to be ruled out first. In the surrogate pair row, 3D D8 00 DE reads as the units D83D DE00,
// which make U+1F600.
const DecodeCase decode_cases[] = {
    {"empty detects utf8", "", nullopt, nullopt, "", E::utf8},
    {"empty keeps fallback", "", nullopt, E::latin1, "", E::latin1},
    {"utf8 mark",
     "\xEF\xBB\xBF"
     "abc",
     nullopt, nullopt, "abc", E::utf8BOM},
    {"utf8 mark, plain requested",
     "\xEF\xBB\xBF"
     "abc",
     E::utf8, nullopt, "abc", E::utf8BOM},
    {"utf8 mark, other family requested",
     "\xEF\xBB\xBF"
     "abc",
     E::windows1252, nullopt,
     "This file has a UTF-8 with BOM byte-order mark. Open it using that encoding.", nullopt},
    {"utf8 mark ignores fallback",
     "\xEF\xBB\xBF"
     "a",
     nullopt, E::latin1, "a", E::utf8BOM},
    {"utf16 le mark",
     "\xFF\xFE"
     "a\0b\0"s,
     nullopt, nullopt, "ab", E::utf16LEBOM},
    {"utf16 be mark", "\xFE\xFF\0a\0b"s, E::utf16BE, nullopt, "ab", E::utf16BEBOM},
    {"utf16 be mark, le requested", "\xFE\xFF\0a"s, E::utf16LE, nullopt,
     "This file has a UTF-16 BE with BOM byte-order mark. Open it using that encoding.", nullopt},
    {"no mark, marked request reports plain", "abc", E::utf16LEBOM, nullopt,
     "This file is not valid UTF-16 LE text.", nullopt},
    {"marked odd length names the mark",
     "\xFF\xFE"
     "abc",
     nullopt, nullopt, "This file is not valid UTF-16 LE with BOM text.", nullopt},
    {"utf32 le refused first", "\xFF\xFE\0\0a\0"s, E::utf16LE, nullopt,
     "UTF-32 files are unsupported.", nullopt},
    {"utf32 be refused", "\0\0\xFE\xFF"s, nullopt, nullopt, "UTF-32 files are unsupported.",
     nullopt},
    {"utf16 le requested", "a\0b\0"s, E::utf16LE, nullopt, "ab", E::utf16LE},
    {"utf16 le undetected is binary", "a\0b\0"s, nullopt, nullopt,
     "This file contains binary data and cannot be opened as text.", nullopt},
    {"utf16 nul unit is binary", "\0\0"s, E::utf16LE, nullopt,
     "This file contains binary data and cannot be opened as text.", nullopt},
    {"utf16 surrogate pair", "\x3D\xD8\x00\xDE"s, E::utf16LE, nullopt, "\xF0\x9F\x98\x80",
     E::utf16LE},
    {"utf16 lone high surrogate",
     "\x3D\xD8"
     "a\0"s,
     E::utf16LE, nullopt, "This file is not valid UTF-16 LE text.", nullopt},
    {"utf16 lone low surrogate", "\xDE\x00"s, E::utf16BE, nullopt,
     "This file is not valid UTF-16 BE text.", nullopt},
    {"utf16 surrogate at end", "\xD8\x3D"s, E::utf16BE, nullopt,
     "This file is not valid UTF-16 BE text.", nullopt},
    {"utf16 ascii run then tail", "\0a\0b\0c\0d\0\xE9"s, E::utf16BE, nullopt, "abcd\xC3\xA9",
     E::utf16BE},
    {"fallback utf16 be mark decodes plain", "\0a"s, nullopt, E::utf16BEBOM, "a", E::utf16BE},
    {"invalid utf8 undetected", "\xC3\x28", nullopt, nullopt,
     "This file is not valid UTF-8 text. Try File → Open with Encoding.", nullopt},
    {"invalid utf8 requested", "\xC3\x28", E::utf8, nullopt, "This file is not valid UTF-8 text.",
     nullopt},
    {"invalid utf8 with fallback", "\xC3\x28", nullopt, E::utf8BOM,
     "This file is not valid UTF-8 text.", nullopt},
    {"overlong utf8", "\xC0\x80", E::utf8, nullopt, "This file is not valid UTF-8 text.", nullopt},
    {"utf8 surrogate", "\xED\xA0\x80", E::utf8, nullopt, "This file is not valid UTF-8 text.",
     nullopt},
    {"utf8 above U+10FFFF", "\xF4\x90\x80\x80", E::utf8, nullopt,
     "This file is not valid UTF-8 text.", nullopt},
    {"truncated utf8 after ascii run", "abcdefghij\xE2\x82", E::utf8, nullopt,
     "This file is not valid UTF-8 text.", nullopt},
    {"valid utf8 all lengths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", nullopt, nullopt,
     "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", E::utf8},
    {"nul byte before invalid utf8 is binary", "\xC3\x28\0"s, nullopt, nullopt,
     "This file contains binary data and cannot be opened as text.", nullopt},
    {"nul byte in windows-1252", "a\0"s, E::windows1252, nullopt,
     "This file contains binary data and cannot be opened as text.", nullopt},
    {"windows-1252 specials", "\x80\x9F\xE9", E::windows1252, nullopt,
     "\xE2\x82\xAC\xC5\xB8\xC3\xA9", E::windows1252},
    {"windows-1252 undefined bytes are C1 controls", "\x81\x8D\x8F\x90\x9D", nullopt,
     E::windows1252, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", E::windows1252},
    {"latin1 high bytes", "\x80\xFF", E::latin1, nullopt, "\xC2\x80\xC3\xBF", E::latin1},
};

TEST(DocumentEncodingDecode, Cases) {
    // Owned bytes take a path of their own (UTF-8 without a mark is moved): same answers.
    for (const bool owned : {false, true})
        for (const auto& c : decode_cases) {
            SCOPED_TRACE(std::string(c.name) + (owned ? ", owned bytes" : ""));
            // The table is const and each row runs twice, so the owned pass hands over a fresh
            // copy; being a temporary, it selects the overload that may take the bytes over.
            auto result = owned ? decode(std::string(c.bytes), c.requested, c.fallback)
                                : decode(std::string_view(c.bytes), c.requested, c.fallback);
            if (c.encoding) {
                ASSERT_TRUE(result.ok()) << result.error();
                EXPECT_EQ(result->text, c.expected);
                EXPECT_EQ(result->encoding, *c.encoding);
            } else {
                ASSERT_FALSE(result.ok()) << result->text;
                EXPECT_EQ(result.error(), c.expected);
                // Binary data, bad text and a mismatched mark share one domain and code, so only
                // the message tells them apart.
                EXPECT_EQ(result.failure().domain, "Glyphwick++ Text Encoding");
                EXPECT_EQ(result.failure().code, 1);
            }
        }
}

struct EncodeCase {
    const char* name;
    std::string text;
    E encoding;
    std::string expected; // bytes, or the error message when ok is false
    bool ok;
};

// The two code pages differ in bytes 80 to 9F. Windows-1252 uses 80 for the euro sign, so the
// control U+0080 has no byte there, while U+0081 goes back to 81, which no other character claims.
// A marked encoding writes its mark even for empty text, and malformed input is refused even when
// the target is UTF-8.
const EncodeCase encode_cases[] = {
    {"euro as latin1", "\xE2\x82\xAC", E::latin1,
     "Some characters cannot be saved as ISO-8859-1. Use a Unicode encoding or remove those "
     "characters.",
     false},
    {"euro as windows-1252", "\xE2\x82\xAC", E::windows1252, "\x80", true},
    {"C1 U+0080 as windows-1252", "\xC2\x80", E::windows1252,
     "Some characters cannot be saved as Windows-1252. Use a Unicode encoding or remove those "
     "characters.",
     false},
    {"undefined C1 back to its byte", "\xC2\x81\xC2\x9D", E::windows1252, "\x81\x9D", true},
    {"A as utf16 be with mark", "A", E::utf16BEBOM, "\xFE\xFF\0A"s, true},
    {"A as utf8 with mark", "A", E::utf8BOM,
     "\xEF\xBB\xBF"
     "A",
     true},
    {"A as utf16 le with mark", "A", E::utf16LEBOM,
     "\xFF\xFE"
     "A\0"s,
     true},
    {"astral as utf16 le", "\xF0\x9F\x98\x80", E::utf16LE, "\x3D\xD8\x00\xDE"s, true},
    {"ascii run as utf16 be", "abcdefghi", E::utf16BE, "\0a\0b\0c\0d\0e\0f\0g\0h\0i"s, true},
    {"empty with mark", "", E::utf16LEBOM, "\xFF\xFE", true},
    {"latin1 top", "\xC3\xBF", E::latin1, "\xFF", true},
    {"malformed text is refused", "\xC3", E::utf8,
     "Some characters cannot be saved as UTF-8. Use a Unicode encoding or remove those "
     "characters.",
     false},
};

TEST(DocumentEncodingEncode, Cases) {
    for (const auto& c : encode_cases) {
        SCOPED_TRACE(c.name);
        auto result = encodeText(c.text, c.encoding);
        ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? *result : result.error());
        EXPECT_EQ(result.ok() ? *result : result.error(), c.expected);
    }
}

// A true answer promises that encodeText would return the very same bytes. The answer goes by the
// encoding and not by the outcome: "hi" has the same two bytes in ISO-8859-1, yet the expected
// answer is false.
TEST(DocumentEncodingEncode, OnlyValidUtf8WithoutAMarkIsSavedAsItself) {
    struct Case {
        std::string text;
        DocumentEncoding encoding;
        bool itself;
    };
    const Case cases[] = {
        {"h\xC3\xA9llo", DocumentEncoding::utf8, true}, {"", DocumentEncoding::utf8, true},
        {"h\xC3", DocumentEncoding::utf8, false}, // cut in a character: the encoder refuses it
        {"hi", DocumentEncoding::utf8BOM, false},       {"hi", DocumentEncoding::utf16LE, false},
        {"hi", DocumentEncoding::latin1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(savedAsItself(c.text, c.encoding), c.itself);
        if (c.itself) {
            // Checked for true rows only, because the row cut inside a character has no encoded
            // bytes to dereference.
            EXPECT_EQ(*encodeText(c.text, c.encoding), c.text);
        }
    }
}

// Every encoding carries its sample through encode and decode (detecting, or requested).
TEST(DocumentEncodingRoundTrip, EveryEncoding) {
    // NUL is left out because decode reports a zero byte in a code page as binary data.
    std::string every_byte;
    for (int b = 1; b < 256; ++b)
        every_byte += char(b);
    const std::string unicode = "plain ascii text, é, €, \xF0\x9F\x98\x80 and \xC2\x81 end";
    for (int i = 0; i < 8; ++i) {
        const E encoding = E(i);
        SCOPED_TRACE(std::string(wireName(encoding)));
        std::string text = unicode;
        const bool code_page = encoding == E::windows1252 || encoding == E::latin1;
        // The emoji in the sample has no byte in a code page, so the text comes from decoding all
        // 255 bytes instead. Getting every_byte back below then proves that no two bytes decode to
        // the same character.
        if (code_page) text = decode(every_byte, encoding, nullopt)->text;
        auto bytes = encodeText(text, encoding);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        if (code_page) {
            EXPECT_EQ(*bytes, every_byte);
        }
        // UTF-16 without a mark is not detected and has to be named. Marked bytes accept the plain
        // request too and still report the marked encoding, which the last comparisons rely on.
        auto back = decode(*bytes, plainVariant(encoding), nullopt);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->text, text);
        EXPECT_EQ(back->encoding, encoding);
        EXPECT_EQ(encodingFromWireName(wireName(encoding)), encoding);
    }
}

// Bulk paths handle 16-byte blocks: texts of every length up to a few blocks, with other
// characters at every offset, must come back unchanged and match a plain conversion.
TEST(DocumentEncodingRoundTrip, MixedTextsOfEveryLength) {
    // Pieces of one, two, three, four and sixteen bytes push what follows to varying offsets. The
    // euro sign and C5 B8 exist in Windows-1252 but not in ISO-8859-1, U+0081 exists in both, and
    // the emoji in neither.
    const char* pieces[] = {"a",
                            "b",
                            "\xC3\xA9",
                            "\xE2\x82\xAC",
                            "\xC2\x81",
                            "\xF0\x9F\x98\x80",
                            "0123456789abcdef",
                            "\xC5\xB8"};
    std::uint32_t seed = 12345;
    // A linear congruential step that wraps modulo 2^32. The upper 16 bits are used because the
    // low bits of such a generator repeat after short periods, and the fixed seed makes a failing
    // text come up again.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int count = int(next() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[next() % std::size(pieces)];
        SCOPED_TRACE(text);
        for (E encoding : {E::utf8, E::utf16LE, E::utf16BEBOM, E::windows1252, E::latin1}) {
            auto bytes = encodeText(text, encoding);
            // Lead bytes identify the pieces: F0, E2 and C5 each begin just one of them and cannot
            // be continuation bytes.
            const bool astral = text.find('\xF0') != std::string::npos;
            const bool narrow = encoding == E::windows1252 || encoding == E::latin1;
            if (narrow &&
                (astral || (encoding == E::latin1 && text.find('\xE2') != std::string::npos) ||
                 (encoding == E::latin1 && text.find('\xC5') != std::string::npos))) {
                EXPECT_FALSE(bytes.ok()) << wireName(encoding);
                continue;
            }
            ASSERT_TRUE(bytes.ok()) << wireName(encoding) << ": " << bytes.error();
            if (encoding == E::utf16LE) {
                // Plain reference: one unit per character below U+10000, a pair above.
                std::size_t units = 0;
                // Continuation bytes add nothing, so "a", a euro sign and the emoji count 1 + 1 +
                // 2 = 4 units, or 8 bytes.
                for (unsigned char c : text)
                    units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
                EXPECT_EQ(bytes->size(), 2 * units);
            }
            auto back = decode(*bytes, plainVariant(encoding), std::nullopt);
            ASSERT_TRUE(back.ok()) << wireName(encoding) << ": " << back.error();
            EXPECT_EQ(back->text, text) << wireName(encoding);
        }
    }
}

TEST(DocumentEncodingFromRequest, Values) {
    const auto request = nlohmann::json::parse(
        R"({"null": null, "name": "utf16-be-bom", "upper": "UTF8", "number": 1, "bool": true,
            "list": ["utf8"], "spaced": " utf8"})");
    // A missing key and an explicit null both succeed with an empty optional: the outer result
    // says the request is well formed, the inner one that no encoding was chosen.
    EXPECT_EQ(*fromRequest(request, "missing"), nullopt);
    EXPECT_EQ(*fromRequest(request, "null"), nullopt);
    EXPECT_EQ(*fromRequest(request, "name"), E::utf16BEBOM);
    // Wire names match exactly, so other letter case or a leading space is refused just like a
    // value of the wrong type.
    for (const char* key : {"upper", "number", "bool", "list", "spaced"}) {
        auto result = fromRequest(request, key);
        ASSERT_FALSE(result.ok()) << key;
        EXPECT_EQ(result.error(), "Choose a supported text encoding.");
        EXPECT_EQ(result.failure().domain, "Glyphwick++ Text Encoding");
    }
}

TEST(DocumentEncodingNames, DisplayNamesInOrder) {
    // Listed by enum value, so an encoding inserted in the middle shifts the names after it and
    // fails here.
    const char* names[] = {"UTF-8",     "UTF-8 with BOM",     "UTF-16 LE",    "UTF-16 LE with BOM",
                           "UTF-16 BE", "UTF-16 BE with BOM", "Windows-1252", "ISO-8859-1"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(displayName(E(i)), names[i]);
}

} // namespace
} // namespace gwpp::documents
