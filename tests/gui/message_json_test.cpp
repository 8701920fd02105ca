/*
 * Holds the message reader and reply writer to what nlohmann::json gives for the same input,
 * comparing both the values and their written text. Input on which the two part ways is tested
 * apart: invalid text reads as null instead of throwing, and a reply with broken UTF-8 is still
 * written.
 */
#include "platform/gtk/message_json.hpp"

#include <gtest/gtest.h>

namespace gwpp::gtk {
namespace {

using nlohmann::json;

TEST(MessageJson, ReadsAsTheLibraryReaderDoes) {
    const char* const texts[] = {
        R"({"action":"save","index":3,"n":-2,"x":1.5,"ok":true,"no":false,"none":null})",
        R"({"rows":[{"a":[1,[2,{}]]},[]],"text":"caf\u00e9 \ud83d\ude00 \"q\" \\ \n"})",
        R"({"big":18446744073709551615,"dup":1,"dup":2})",
        R"("just a string")",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const json expected = json::parse(text);
        const json read = parseMessageJson(text);
        // Equality alone would let 1 pass for 1.0. Their written forms differ, so the texts are
        // compared too.
        EXPECT_EQ(read, expected);
        EXPECT_EQ(read.dump(), expected.dump()) << "same number kinds";
    }
    EXPECT_TRUE(parseMessageJson(R"({"index":3})")["index"].is_number_unsigned());
}

TEST(MessageJson, InvalidTextIsNull) {
    for (const char* text : {"", "{", R"({"a":})", "[1,]", "\"\xff\"", "{} x"})
        EXPECT_EQ(parseMessageJson(text), nullptr) << text;
}

// In the last check the byte ff becomes U+FFFD, written as ef bf bd, where dump() would throw by
// default.
TEST(MessageJson, RepliesAreWrittenAsTheLibraryWriterDoes) {
    const json values[] = {
        json::parse(
            R"({"documents":[{"name":"a","text":"caf\u00e9 \ud83d\ude00 \"q\" \\ \n\u0001"}],"skipped":2})"),
        json::parse(R"([1.5,-2,18446744073709551615,true,null,{}])"),
        "just a string",
    };
    for (const json& value : values)
        EXPECT_EQ(replyJsonText(value), value.dump()) << value.dump();
    // Bytes that are not UTF-8 still give a reply.
    EXPECT_EQ(replyJsonText(json{{"text", "a\xff"
                                          "b"}}),
              "{\"text\":\"a\xef\xbf\xbd"
              "b\"}");
}

} // namespace
} // namespace gwpp::gtk
