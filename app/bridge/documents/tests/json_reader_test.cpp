/*
 * Holds the fast JSON reader to the behaviour of nlohmann's parser, which serves as the reference.
 * One helper parses a text with both and compares the results, first over chosen texts, then over
 * systematic damage to a small session-like document. Two inputs, a number too large and nesting
 * too deep, are tested apart because there the fast reader has to refuse whatever the general
 * parser does.
 */
#include "bridge/documents/json_reader.hpp"

#include <gtest/gtest.h>
#include <string>

namespace gwpp::documents {
namespace {

using nlohmann::json;

// The fast reader agrees with the general parser: the same value, or a failure where it fails.
void expectSameAsGeneralParser(const std::string& text) {
    // With exceptions turned off, a syntax error gives a discarded value, which the branch below
    // reads as failure.
    const json general = json::parse(text, nullptr, false);
    const auto fast = parseJsonText(text);
    if (general.is_discarded()) {
        EXPECT_FALSE(fast.has_value()) << text;
    } else {
        ASSERT_TRUE(fast.has_value()) << text;
        EXPECT_EQ(*fast, general) << text;
        // Equality alone treats 1 and 1.0 as the same number, while their dumps differ.
        EXPECT_EQ(fast->dump(), general.dump()) << text; // number kinds included
    }
}

TEST(JsonReader, ReadsWhatTheGeneralParserReads) {
    const std::string texts[] = {
        R"({"docs":[{"id":"a","text":"line\none\t\"quoted\" \\ \/ \b\f\r","n":-12.5e3}],"k":{}})",
        R"( [ 1 , 18446744073709551615 , -9223372036854775808 , 0.1 , 1E2 ] )",
        R"(["\u0000\u001f\u00e9\u20AC\ud83d\ude00", "é€😀", "\uD800", "\uDC00", "\uD800\u0041"])",
        R"({"a":1,"a":2,"b":[[],[{}],[[[[]]]]],"c":true,"d":false,"e":null})",
        "\xEF\xBB\xBF{\"bom\":1}",
        std::string(R"(["plain run longer than eight bytes, then a quote\" and )") +
            std::string(1000, 'x') + "\xE6\x97\xA5\"]",
        "\"\xC3\xA9\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"tab\tinside\"",
        "\"\x7f\"",
        "",
        " ",
        "nul",
        "tru",
        "[1,]",
        "{\"a\"}",
        "{\"a\":}",
        "{,}",
        "[1 2]",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "+1",
        "1-2",
        "[1]]",
        "{} x",
        "\"open",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "[",
        std::string(1000, '[') + std::string(1000, ']'),
    };
    for (const auto& text : texts)
        expectSameAsGeneralParser(text);
}

TEST(JsonReader, RefusesWhatNoWriterOfOursMakes) {
    // This is 2^64, one more than the largest unsigned value accepted in the table above. Likewise
    // 1000 nested arrays are read there and 2000 are refused here.
    EXPECT_FALSE(parseJsonText("[18446744073709551616]").has_value());
    EXPECT_FALSE(parseJsonText(std::string(2000, '[') + std::string(2000, ']')).has_value());
}

// Every cut and every one-byte change of a session-like text reads as the general parser reads it.
TEST(JsonReader, AgreesOnEveryCutAndByteChange) {
    const std::string text =
        R"({"active":"d1","docs":[{"id":"d1","name":"a.ts","text":"x = \"é\"\n\t\u00e9","n":[1,-2.5e-3,true,null]}]})";
    // Runs from the empty text up to and including the whole one.
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        expectSameAsGeneralParser(text.substr(0, cut));
    const char replacements[] = {'"', '\\', ',', ':',  '{',    '}',    '[',    ']',
                                 ' ', '0',  'e', '\n', '\x01', '\x80', '\xC3', 'u'};
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const char replacement : replacements) {
            std::string changed = text;
            changed[at] = replacement;
            expectSameAsGeneralParser(changed);
        }
}

} // namespace
} // namespace gwpp::documents
