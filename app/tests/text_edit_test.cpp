// A session entry's text changed by an edit of the stored text, counted in UTF-16 units.

#include "base/app_error.hpp"
#include "shell/session/session_files.hpp"
#include "shell/session/text_edit.hpp"

#include <gtest/gtest.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;

// The stored entry also has an "original", so a test can see whether it leaks into the edited
// entry.
json storedWith(const std::string& text) {
    return {{"docs", {{{"id", "a"}, {"text", text}, {"original", "kept"}}}}};
}

// The second entry, "b", has neither text nor edit and must come through untouched.
json editOf(std::size_t from, std::size_t to, const std::string& insert, std::size_t length) {
    return {{"docs",
             {{{"id", "a"},
               {"textEdit", {{"from", from}, {"to", to}, {"insert", insert}, {"length", length}}}},
              {{"id", "b"}}}}};
}

// The range runs from "from" up to but not including "to", and "length" is the size of the stored
// text before the edit, all in UTF-16 units although the strings are UTF-8. In "abc\ndef", 2 to 5
// covers "c", the newline and "d", so inserting "-" gives "ab-ef". After an emoji, unit 2 is byte
// 4.
TEST(TextEdit, ReplacesTheStretchCountedInUtf16Units) {
    struct Case {
        const char* name;
        std::string stored;
        std::size_t from, to;
        std::string insert;
        std::size_t length;
        std::string text;
    };
    const Case cases[] = {
        {"typed at the start", "abc\ndef", 0, 0, "Z", 7, "Zabc\ndef"},
        {"replaced in the middle", "abc\ndef", 2, 5, "-", 7, "ab-ef"},
        {"deleted at the end", "abc", 1, 3, "", 3, "a"},
        // é is one unit in two bytes, 😀 two units in four.
        {"after two-byte characters", "\xC3\xA9\xC3\xA9x", 2, 3, "y", 3, "\xC3\xA9\xC3\xA9y"},
        {"after a pair", "\xF0\x9F\x98\x80x", 2, 2, "\xE2\x82\xAC", 3,
         "\xF0\x9F\x98\x80\xE2\x82\xAC"
         "x"},
        {"the whole text", "\xF0\x9F\x98\x80", 0, 2, "new", 2, "new"},
    };
    for (const auto& c : cases) {
        json sent = editOf(c.from, c.to, c.insert, c.length);
        session::applyTextEdits(sent, storedWith(c.stored));
        // The whole object is compared: "textEdit" must be gone, replaced by the full text, and
        // the stored "original" must not have been copied in.
        EXPECT_EQ(sent["docs"][0], (json{{"id", "a"}, {"text", c.text}})) << c.name;
        EXPECT_EQ(sent["docs"][1], (json{{"id", "b"}})) << c.name;
    }
}

// Every misfit gives the same corrupt-session error. The length is compared first of all to catch
// an edit made against another text: 4 units against the stored "abc" is refused even though
// inserting at 0 would be possible. An entry may not carry both a value and an edit of it, and a
// base edit needs a text edit beside it.
TEST(TextEdit, AnEditThatDoesNotFitTheStoredTextIsRefused) {
    struct Case {
        const char* name;
        json sent;
        json stored;
    };
    const Case cases[] = {
        {"stored text of another length", editOf(0, 0, "x", 4), storedWith("abc")},
        {"past the end", editOf(2, 4, "x", 3), storedWith("abc")},
        {"backwards", editOf(2, 1, "x", 3), storedWith("abc")},
        {"inside a pair", editOf(1, 1, "x", 2), storedWith("\xF0\x9F\x98\x80")},
        {"nothing stored", editOf(0, 0, "x", 3), json{{"docs", json::array()}}},
        {"text beside the edit",
         json{{"docs",
               {{{"id", "a"},
                 {"text", "t"},
                 {"textEdit", {{"from", 0}, {"to", 0}, {"insert", ""}, {"length", 3}}}}}}},
         storedWith("abc")},
        {"a base edit without a text edit",
         json{{"docs",
               {{{"id", "a"},
                 {"originalEdit", {{"from", 0}, {"to", 0}, {"insert", ""}, {"length", 3}}}}}}},
         storedWith("abc")},
        {"a base edit beside a base",
         json{{"docs",
               {{{"id", "a"},
                 {"original", "o"},
                 {"textEdit", {{"from", 0}, {"to", 0}, {"insert", ""}, {"length", 3}}},
                 {"originalEdit", {{"from", 0}, {"to", 0}, {"insert", ""}, {"length", 3}}}}}}},
         storedWith("abc")},
        {"a base edit that does not fit",
         json{{"docs",
               {{{"id", "a"},
                 {"textEdit", {{"from", 0}, {"to", 0}, {"insert", ""}, {"length", 3}}},
                 {"originalEdit", {{"from", 0}, {"to", 0}, {"insert", ""}, {"length", 4}}}}}}},
         storedWith("abc")},
        {"a negative place",
         json{{"docs",
               {{{"id", "a"},
                 {"textEdit", {{"from", -1}, {"to", 0}, {"insert", ""}, {"length", 3}}}}}}},
         storedWith("abc")},
    };
    // Taken by copy because the edits are applied in place and the table is const.
    for (auto c : cases) {
        try {
            session::applyTextEdits(c.sent, c.stored);
            ADD_FAILURE() << c.name;
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), session::corrupt_session_message) << c.name;
        }
    }
}

TEST(TextEdit, CountsALongTextAcrossItsPieces) {
    // A pair straddles the first 4,096 bytes; two-byte characters follow far behind.
    const std::string pair = "\xF0\x9F\x98\x80", e = "\xC3\xA9";
    // The emoji fills bytes 4094 to 4097, across the boundary at 4,096. In UTF-16 it is units 4094
    // and 4095, so "middle" starts at unit 4096 but at byte 4098.
    const std::string head(4094, 'a'), middle(5000, 'b');
    std::string tail;
    for (int n = 0; n < 3000; ++n)
        tail += e;
    const std::string text = head + pair + middle + tail;
    // That makes 12,096 units against 15,098 bytes, so an offset used as a byte position would
    // land in the wrong place.
    const std::size_t length = 4094 + 2 + 5000 + 3000;
    struct Case {
        std::size_t from, to;
        std::string text;
    };
    // These edits touch both sides of the emoji, the emoji itself and the very end. Replacing the
    // last unit removes two bytes, and an insertion at "length" appends.
    const Case cases[] = {
        {4094, 4094, head + "X" + pair + middle + tail},
        {4096, 4097, head + pair + "X" + middle.substr(1) + tail},
        {4094, 4096, head + "X" + middle + tail},
        {length - 1, length, head + pair + middle + tail.substr(0, tail.size() - 2) + "X"},
        {length, length, text + "X"},
    };
    for (const auto& c : cases) {
        const json edit = {{"from", c.from}, {"to", c.to}, {"insert", "X"}, {"length", length}};
        EXPECT_EQ(session::editedText(text, edit), c.text) << c.from << ".." << c.to;
    }
    // Unit 4095 lies between the two halves of the emoji, and length + 1 lies past the end.
    for (const std::size_t inside : {std::size_t{4095}, length + 1}) {
        const json edit = {{"from", inside}, {"to", inside}, {"insert", "X"}, {"length", length}};
        EXPECT_THROW(session::editedText(text, edit), AppError) << inside;
    }
    // The place 0 is valid here; the declared length, one unit short, is enough for a refusal even
    // in a long text.
    EXPECT_THROW(session::editedText(
                     text, {{"from", 0}, {"to", 0}, {"insert", "X"}, {"length", length - 1}}),
                 AppError);
}

} // namespace
} // namespace gwpp::testing
