/*
 * Exercises the splitting of long texts and the store that passes their parts in both directions.
 * Outgoing text is offered, taken part by part and then gone; incoming text is put part by part
 * and collected once. The calls within a test build on each other, because a take, a failed put or
 * a collect changes what the store holds.
 */
#include "bridge/documents/text_parts.hpp"

#include <gtest/gtest.h>

namespace gwpp::documents {
namespace {

using nlohmann::json;

TEST(TextParts, SplitsNeverInsideACharacter) {
    // "é" is two bytes, "€" three: a cut at every size keeps every part valid.
    const std::string text = "a\xC3\xA9"
                             "b\xE2\x82\xAC"
                             "cd\xE2\x82\xAC";
    // The text has 12 bytes, so the sizes run from 1, smaller than "é" and "€", up to 12, where no
    // cut is needed.
    for (std::size_t max = 1; max <= text.size(); ++max) {
        SCOPED_TRACE(max);
        const auto parts = splitText(text, max);
        std::string joined;
        for (const auto& part : parts) {
            ASSERT_FALSE(part.empty());
            EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80) << "starts mid-character";
            joined += part;
        }
        EXPECT_EQ(joined, text);
    }
    // An empty text still gives one part, so a count of parts is at least 1.
    EXPECT_EQ(splitText("", 4), std::vector<std::string>{""});
}

TEST(TextParts, OfferedTextIsTakenPartByPartThenForgotten) {
    TextParts parts;
    json rows =
        json::array({{{"name", "small.txt"}, {"text", "tiny"}},
                     {{"name", "big.txt"}, {"text", std::string(text_part_bytes + 10, 'x')}},
                     {{"name", "refused"}, {"error", "No."}}});
    offerLongTexts(parts, rows);
    EXPECT_EQ(rows[0]["text"], "tiny");
    ASSERT_FALSE(rows[1].contains("text"));
    const json ref = rows[1]["textParts"];
    // Ten bytes over the limit need a second part.
    ASSERT_EQ(ref["count"], 2);
    const std::string id = ref["id"];
    // An index out of range gives nothing and leaves the entry alone, so the takes below still
    // succeed.
    EXPECT_EQ(parts.take(id, 5), std::nullopt);
    std::string joined = parts.take(id, 0).value_or("?");
    joined += parts.take(id, 1).value_or("?");
    // Comparing inside EXPECT_TRUE makes a failure print the length and not the long text itself.
    EXPECT_TRUE(joined == std::string(text_part_bytes + 10, 'x')) << joined.size();
    EXPECT_EQ(parts.take(id, 1), std::nullopt) << "forgotten after the last part";
}

TEST(TextParts, SentPartsAreGatheredInOrderOnly) {
    TextParts parts;
    EXPECT_TRUE(parts.put("in-1", 0, "ab"));
    EXPECT_TRUE(parts.put("in-1", 1, "cd"));
    // "textParts" is looked up for the key "text" by adding "Parts" to it, while "original" is
    // present as a plain string and never reaches the store.
    const json request = {{"textParts", {{"id", "in-1"}, {"count", 2}}}, {"original", "old"}};
    EXPECT_EQ(requestText(parts, request, "text"), "abcd");
    EXPECT_EQ(requestText(parts, request, "original"), "old");
    EXPECT_EQ(requestText(parts, request, "text"), std::nullopt) << "collected once";

    EXPECT_TRUE(parts.put("in-2", 0, "ab"));
    // With one part held, the next index must be 1. Index 2 drops what was gathered, so the
    // collect below finds nothing.
    EXPECT_FALSE(parts.put("in-2", 2, "ef")) << "a part went missing";
    EXPECT_EQ(parts.collect("in-2", 2), std::nullopt);

    EXPECT_TRUE(parts.put("in-3", 0, "ab"));
    EXPECT_EQ(parts.collect("in-3", 2), std::nullopt) << "fewer parts than named";
    // A negative count is refused before the store is asked.
    EXPECT_EQ(requestText(parts, {{"textParts", {{"id", "in-4"}, {"count", -1}}}}, "text"),
              std::nullopt);
    EXPECT_EQ(requestText(parts, {{"text", 3}}, "text"), std::nullopt);
}

} // namespace
} // namespace gwpp::documents
