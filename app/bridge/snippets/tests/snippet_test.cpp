/*
 * Drives the snippet actions from end to end by posting page messages and looking at the answer,
 * the stored defaults and the scripts run in two windows. One window sends each request and the
 * other stands for the rest of the app, so a test can tell whether a change was announced and to
 * whom. Tests that need an earlier state write it straight into the defaults, which also lets them
 * plant entries that a save would refuse.
 */
#include "app_fixture.hpp"
#include "bridge/snippets/user_snippets.hpp"

namespace gwpp::testing {
namespace {

using nlohmann::json;

// The event script and the messages are written out instead of taken from the code under test, so
// a change of wording there makes these tests fail.
constexpr const char* changed_event = "window.dispatchEvent(new Event('user-snippets-changed'))";
constexpr const char* invalid = "Check the snippet name, trigger, language, and text.";
constexpr const char* clash = "That trigger is already used in this language.";

// The defaults form an acceptable snippet, so a test names only the fields it is about.
json snippet(std::string id, std::string trigger, std::string language = "",
             std::string name = "Loop", std::string body = "for (;;) {}") {
    return {
        {"id", id}, {"name", name}, {"trigger", trigger}, {"language", language}, {"body", body}};
}

class Snippets : public AppFixture {
protected:
    // Both windows are open before any request, since a broadcast can only be seen in a window
    // that exists.
    Snippets() {
        sender = openShown();
        other = openShown();
    }
    // Clears the scripts of both windows first, so that whatever is found afterwards comes from
    // this one request.
    std::shared_ptr<headless::PageAnswer> send(json keys) {
        webOf(*sender).scripts.clear();
        webOf(*other).scripts.clear();
        return webOf(*sender).post(keys);
    }
    std::shared_ptr<headless::PageAnswer> save(json value) {
        return send({{"action", "saveUserSnippet"}, {"snippet", value}});
    }
    // Compares the whole list of scripts, so a second event in the other window fails as surely as
    // a missing one, and so does any script in the sender.
    bool otherTold() {
        return webOf(*other).scripts == std::vector<std::string>{changed_event} &&
               webOf(*sender).scripts.empty();
    }
    // Gives null when the key was never written, which tells an untouched store from an empty
    // list.
    json stored() { return defaults.values.value("userSnippets", json()); }

    std::shared_ptr<EditorContext> sender, other;
};

TEST_F(Snippets, SaveChecksEachRule) {
    struct Row {
        const char* name;
        json value;
        bool accepted;
    };
    // The long values sit exactly on the limits. The rows use them as they are and with one more
    // character, so both sides of each limit are tried: 80 and 81 for the name, 65536 and 65537
    // for the body.
    const std::string name80(80, 'n');
    const std::string body65536(65'536, 'b');
    const std::vector<Row> rows = {
        {"plain", snippet("a", "loop"), true},
        {"empty language", snippet("a", "loop", ""), true},
        {"language groups", snippet("a", "loop", "objective-c2"), true},
        {"language upper case", snippet("a", "loop", "Swift"), false},
        {"language plus", snippet("a", "loop", "c++"), false},
        {"language double hyphen", snippet("a", "loop", "a--b"), false},
        {"language trailing hyphen", snippet("a", "loop", "a-"), false},
        {"language leading hyphen", snippet("a", "loop", "-a"), false},
        {"trigger underscore and hyphens", snippet("a", "_my-loop-2"), true},
        {"trigger starts with digit", snippet("a", "2loop"), false},
        {"trigger starts with hyphen", snippet("a", "-loop"), false},
        {"trigger empty", snippet("a", ""), false},
        {"trigger 40", snippet("a", std::string(40, 't')), true},
        {"trigger 41", snippet("a", std::string(41, 't')), false},
        {"id 81", snippet(std::string(81, 'i'), "loop"), false},
        {"id slash", snippet("a/b", "loop"), false},
        {"name 80", snippet("a", "loop", "", name80), true},
        {"name 81", snippet("a", "loop", "", name80 + "n"), false},
        {"name 80 after trimming", snippet("a", "loop", "", "  " + name80 + "\n"), true},
        {"name spaces only", snippet("a", "loop", "", " \n "), false},
        {"body blank", snippet("a", "loop", "", "Loop", " \n\t "), false},
        {"body 65536", snippet("a", "loop", "", "Loop", body65536), true},
        {"body 65537", snippet("a", "loop", "", "Loop", body65536 + "b"), false},
        {"number value",
         json{{"id", "a"},
              {"name", "N"},
              {"trigger", "t"},
              {"language", ""},
              {"body", "b"},
              {"extra", 1}},
         false},
        {"language missing", json{{"id", "a"}, {"name", "N"}, {"trigger", "t"}, {"body", "b"}},
         false},
        {"not a dictionary", json::array({"a"}), false},
    };
    for (const auto& row : rows) {
        // Starts each row with empty defaults. An entry left by an accepted row would otherwise
        // break the null check of the next refused one.
        defaults.values = json::object();
        const auto answer = save(row.value);
        // Stops the test if no answer came, because the checks below read the answer.
        ASSERT_TRUE(answer->answered) << row.name;
        if (row.accepted) {
            EXPECT_FALSE(answer->error) << row.name << ": " << answer->error.value_or("");
            EXPECT_EQ(stored().size(), 1u) << row.name;
            EXPECT_TRUE(otherTold()) << row.name;
        } else {
            EXPECT_EQ(answer->error, invalid) << row.name;
            EXPECT_TRUE(stored().is_null()) << row.name << ": nothing is written";
            EXPECT_TRUE(webOf(*other).scripts.empty()) << row.name << ": no event";
        }
    }
}

TEST_F(Snippets, SaveStoresFiveKeysTrimmedNameUntrimmedBody) {
    // The name has spaces and the body has newlines at both ends, so the result shows that only
    // the name is trimmed. The extra key is a string, as a number there would have the whole
    // snippet refused.
    auto value = snippet("a", "loop", "c", "  Loop  ", "\n\nbody\n\n");
    value["extra"] = "dropped";
    const auto answer = save(value);
    const json entry = snippet("a", "loop", "c", "Loop", "\n\nbody\n\n");
    EXPECT_EQ(answer->value, json::array({entry}));
    EXPECT_EQ(stored(), json::array({entry}));
}

TEST_F(Snippets, TriggersAreUniquePerLanguageRegardlessOfCase) {
    // The stored trigger is "Loop" and the new one "lOOP", under different ids, so the two match
    // only when letter case is ignored.
    defaults.values["userSnippets"] = json::array({snippet("a", "Loop", "c"), snippet("b", "x")});
    EXPECT_EQ(save(snippet("n", "lOOP", "c"))->error, clash);
    EXPECT_TRUE(webOf(*other).scripts.empty());
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_FALSE(save(snippet("n", "loop", "go"))->error) << "another language";
    // Its own old trigger is no clash, and the entry keeps its place.
    const auto renamed = save(snippet("a", "loop", "c", "Renamed"));
    ASSERT_FALSE(renamed->error);
    // The renamed entry stays first instead of moving behind "n", which the save above appended.
    // Its trigger also changes from "Loop" to "loop" here.
    EXPECT_EQ(renamed->value, json::array({snippet("a", "loop", "c", "Renamed"), snippet("b", "x"),
                                           snippet("n", "loop", "go")}));
}

TEST_F(Snippets, OneMalformedElementIsSkippedNotTheList) {
    // Two kinds of bad element lie between the good ones: an object with a number in it, and a
    // bare string.
    defaults.values["userSnippets"] = json::array(
        {snippet("a", "one"), json{{"id", "bad"}, {"size", 3}}, "text", snippet("b", "two")});
    EXPECT_EQ(send({{"action", "userSnippets"}})->value,
              json::array({snippet("a", "one"), snippet("b", "two")}));
    // A save builds on the filtered list, so the two bad elements are gone from the result and the
    // good ones keep their order.
    const auto saved = save(snippet("c", "three"));
    EXPECT_EQ(saved->value,
              json::array({snippet("a", "one"), snippet("b", "two"), snippet("c", "three")}));
    // A value of the wrong type and a missing key both read as an empty list, not as an error.
    defaults.values["userSnippets"] = "not a list";
    EXPECT_EQ(send({{"action", "userSnippets"}})->value, json::array());
    defaults.values.erase("userSnippets");
    EXPECT_EQ(send({{"action", "userSnippets"}})->value, json::array());
}

TEST_F(Snippets, DeleteRemovesEveryEntryOfTheId) {
    // An entry without an id can match no given id, so it has to survive each deletion.
    json noId = snippet("x", "free");
    noId.erase("id");
    // Two entries share the id "a" but differ in trigger and language, which shows that deletion
    // goes by id alone and does not stop at the first match.
    defaults.values["userSnippets"] =
        json::array({snippet("a", "one"), noId, snippet("a", "two", "c"), snippet("b", "three")});
    const auto answer = send({{"action", "deleteUserSnippet"}, {"id", "a"}});
    EXPECT_EQ(answer->value, json::array({noId, snippet("b", "three")}));
    EXPECT_EQ(stored(), answer->value);
    EXPECT_TRUE(otherTold());

    const auto unknown = send({{"action", "deleteUserSnippet"}, {"id", "zzz"}});
    EXPECT_EQ(unknown->value, json::array({noId, snippet("b", "three")}));
    EXPECT_TRUE(otherTold()) << "an unknown id still tells the others";

    // Tries an empty id, a number and, for the null value, a request with no "id" key at all.
    for (const json& id : {json(""), json(3), json()}) {
        json keys = {{"action", "deleteUserSnippet"}};
        if (!id.is_null()) keys["id"] = id;
        EXPECT_EQ(send(keys)->error, "Missing snippet identifier.") << id;
        EXPECT_TRUE(webOf(*other).scripts.empty());
    }
}

} // namespace
} // namespace gwpp::testing
