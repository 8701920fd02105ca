/*
 * Exercises the macro actions end to end with two open windows: requests are posted from one, and
 * the scripts run in the other show whether it was told of a change. Most tests go through send,
 * which drains the queues before it returns, and then compare the answer, the bytes on disk and
 * the other window's scripts. Each test gets its own temporary data folder, so no library carries
 * over from one to the next.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/macros/saved_macros.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* changed_event = "window.dispatchEvent(new Event('named-macros-changed'))";
// These sentences are spelled out rather than taken from saved_macros.hpp, so changing one there
// fails the tests.
constexpr const char* check = "Check the macro name and recording.";
constexpr const char* selection = "This macro is too large or its selection is invalid.";
constexpr const char* edits = "The macro contains invalid edit ranges.";

// The selections are carets at 0, 1, 2 and so on. main is json rather than int so that a row can
// pass 1.0 or 1.5.
json step(json changes, int ranges = 1, json main = 0) {
    auto list = json::array();
    for (int i = 0; i < ranges; ++i)
        list.push_back({{"anchor", i}, {"head", i}});
    return {{"changes", changes}, {"ranges", list}, {"main", main}};
}
json edit(int from, int to, std::string insert = "x") {
    return {{"from", from}, {"to", to}, {"insert", insert}};
}
// Without steps the macro gets one step inserting "x" at 0, enough to be valid. An empty array is
// not null, so it goes through unchanged and can stand for a macro with no steps.
json macro(std::string id, std::string name, json steps = json()) {
    if (steps.is_null()) steps = json::array({step(json::array({edit(0, 0)}))});
    return {{"id", id}, {"name", name}, {"steps", steps}};
}

class Macros : public AppFixture {
protected:
    // The variable has to be set before the first request works out the library path, or the tests
    // would touch the user's own library.
    Macros() {
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        sender = openShown();
        other = openShown();
        file = home.path() / "data/Inkhollow++/Macros/saved-macros.json";
    }
    // The scripts are cleared first so that only this request's events are seen. The empty task on
    // macroIO waits for the library work queued before it; only then can the platform queue hold
    // the reply and the events. Swapping the two would leave the answer unfilled when it is
    // copied.
    headless::PageAnswer send(json keys) {
        webOf(*sender).scripts.clear();
        webOf(*other).scripts.clear();
        const auto answer = webOf(*sender).post(std::move(keys));
        app->macroIO.sync([] {});
        platform.queue.runPending();
        return *answer;
    }
    headless::PageAnswer save(json value) {
        return send({{"action", "saveNamedMacro"}, {"macro", value}});
    }
    // Comparing with a one-element list also fails when the event is sent twice; the sender must
    // get none, since it has the answer.
    bool otherTold() {
        return webOf(*other).scripts == std::vector<std::string>{changed_event} &&
               webOf(*sender).scripts.empty();
    }
    // Writes past the save action, so a test can plant a library that saving would refuse.
    void putLibrary(const std::string& bytes) {
        fs::create_directories(file.parent_path());
        writeBytes(file.string(), bytes);
    }

    TempFolder home;
    fs::path file;
    std::shared_ptr<EditorContext> sender, other;
};

TEST_F(Macros, NoFileIsAnEmptyLibraryAndNothingIsMade) {
    const auto answer = send({{"action", "namedMacros"}});
    EXPECT_EQ(answer.value, json::array());
    // The folder is checked, not just the file: only a save may create it.
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_TRUE(webOf(*other).scripts.empty());
}

TEST_F(Macros, SaveChecksTheRulesInOrder) {
    const std::string name80(80, 'n');
    auto steps = [](int count) {
        auto list = json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(step(json::array({edit(0, 0)})));
        return list;
    };
    struct Row {
        const char* name;
        json value;
        const char* error; // nullptr: saved
    };
    // 4294967296 is 2^32, whose low 32 bits are zero. Were it merely cut to 32 bits, this would
    // become a valid insertion at 0 and be saved, so the row proves the width check.
    json wide = step(json::array({edit(0, 0)}));
    wide["changes"][0]["from"] = 4'294'967'296LL;
    wide["changes"][0]["to"] = 4'294'967'296LL;
    // The limit rows stay clear of the other limits: 513 steps hold only 1026 edits and ranges,
    // far below 4096. The blank name would pass validate as it stands, so its row relies on
    // trimming beforehand. The "name missing" row also has no steps, yet decoding fails first and
    // decides the message.
    const std::vector<Row> rows = {
        {"plain", macro("a", "Plain"), nullptr},
        {"512 steps", macro("a", "M", steps(512)), nullptr},
        {"513 steps", macro("a", "M", steps(513)), check},
        {"no steps", macro("a", "M", json::array()), check},
        {"id with slash", macro("a/b", "M"), check},
        {"id of 81", macro(std::string(81, 'i'), "M"), check},
        {"name 80", macro("a", name80), nullptr},
        {"name 81", macro("a", name80 + "n"), check},
        {"name spaces only", macro("a", "   "), check},
        {"name with a tab", macro("a", "a\tb"), check},
        {"selections but no edits", macro("a", "M", json::array({step(json::array(), 2)})), check},
        {"1024 selections", macro("a", "M", json::array({step(json::array({edit(0, 0)}), 1024)})),
         nullptr},
        {"1025 selections", macro("a", "M", json::array({step(json::array({edit(0, 0)}), 1025)})),
         selection},
        {"main out of range", macro("a", "M", json::array({step(json::array({edit(0, 0)}), 2, 2)})),
         selection},
        {"main 1.0 counts", macro("a", "M", json::array({step(json::array({edit(0, 0)}), 2, 1.0)})),
         nullptr},
        {"main 1.5", macro("a", "M", json::array({step(json::array({edit(0, 0)}), 2, 1.5)})),
         "The data couldn’t be read because it isn’t in the correct format."},
        {"empty insertion", macro("a", "M", json::array({step(json::array({edit(0, 0, "")}))})),
         edits},
        {"touching edits",
         macro("a", "M", json::array({step(json::array({edit(5, 8), edit(8, 8)}))})), nullptr},
        {"overlapping edits",
         macro("a", "M", json::array({step(json::array({edit(5, 8), edit(7, 9)}))})), edits},
        {"negative start", macro("a", "M", json::array({step(json::array({edit(-3, 2)}))})),
         nullptr},
        {"reversed edit", macro("a", "M", json::array({step(json::array({edit(4, 2)}))})), edits},
        {"from beyond 32 bits", macro("a", "M", json::array({wide})),
         "The data couldn’t be read because it isn’t in the correct format."},
        {"name missing", json{{"id", "a"}, {"steps", json::array()}},
         "The data couldn’t be read because it is missing."},
        {"not an object", json("macro"), "Invalid macro."},
        {"too large",
         macro("a", "M", json::array({step(json::array({edit(0, 0, std::string(262'200, 'x'))}))})),
         "This macro is too large to save."},
    };
    for (const auto& row : rows) {
        // Without this, a file saved by an earlier row would break the check that a refused save
        // leaves none.
        fs::remove_all(home.path() / "data");
        const auto answer = save(row.value);
        ASSERT_TRUE(answer.answered) << row.name;
        if (!row.error) {
            EXPECT_FALSE(answer.error) << row.name << ": " << answer.error.value_or("");
            EXPECT_TRUE(otherTold()) << row.name;
        } else {
            EXPECT_EQ(answer.error, std::string(row.error)) << row.name;
            EXPECT_FALSE(fs::exists(file)) << row.name;
            EXPECT_TRUE(webOf(*other).scripts.empty()) << row.name;
        }
    }
}

TEST_F(Macros, LibraryBytesFolderModeAndNames) {
    auto first = macro("a", "  Wrap  ");
    // Unknown keys are accepted but not stored: the exact bytes below have no "extra", and the
    // name has lost its blanks.
    first["extra"] = true;
    ASSERT_FALSE(save(first).error);
    EXPECT_EQ(readBytes(file.string()),
              R"([{"id":"a","name":"Wrap","steps":[{"changes":[{"from":0,"to":0,"insert":"x"}],)"
              R"("ranges":[{"anchor":0,"head":0}],"main":0}]}])");
    struct stat folder {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    EXPECT_EQ(save(macro("b", "WRAP")).error, "A macro with that name already exists.");
    // The literal is split because the e after \x9F is itself a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(save(macro("b", "Stra\xC3\x9F"
                              "e"))
                  .error,
              std::nullopt);
    EXPECT_EQ(save(macro("c", "STRASSE")).error, "A macro with that name already exists.")
        << "names compare by case folding";
    // Saving under an existing id replaces that macro in place, so "a" stays first and "b" second.
    const auto renamed = save(macro("a", "Renamed"));
    ASSERT_TRUE(renamed.value);
    EXPECT_EQ((*renamed.value)[0]["name"], "Renamed");
    EXPECT_EQ((*renamed.value)[1]["id"], "b");
}

// Both saves are queued before either runs: each reads the library the other wrote.
TEST_F(Macros, TwoWindowsSavingAtOnceKeepBoth) {
    // Posted directly, because send would finish the first save before the second was queued.
    const auto first =
        webOf(*sender).post({{"action", "saveNamedMacro"}, {"macro", macro("a", "One")}});
    const auto second =
        webOf(*other).post({{"action", "saveNamedMacro"}, {"macro", macro("b", "Two")}});
    app->macroIO.sync([] {});
    platform.queue.runPending();
    ASSERT_TRUE(first->value && second->value);
    const auto library = json::parse(readBytes(file.string()));
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0]["id"], "a");
    EXPECT_EQ(library[1]["id"], "b");
    EXPECT_EQ((*second->value).size(), 2u) << "the second answer lists both";
}

TEST_F(Macros, DeleteAndFullLibrary) {
    auto many = json::array();
    for (int i = 0; i < 128; ++i)
        many.push_back(macro("m" + std::to_string(i), "Macro " + std::to_string(i)));
    putLibrary(many.dump());
    EXPECT_EQ(save(macro("new", "New")).error, "The macro library is full.");
    // 128 is the limit, so a new id would make 129, while replacing m5 leaves the count unchanged.
    EXPECT_FALSE(save(macro("m5", "Five")).error) << "an existing id may be saved";

    // Read after m5 was saved, so the keys are in the order saveLibrary writes. many.dump() sorted
    // them, and comparing with that would fail if the library were rewritten with nothing removed.
    const auto before = readBytes(file.string());
    const auto unknown = send({{"action", "deleteNamedMacro"}, {"id", "zzz"}});
    EXPECT_EQ(unknown.value->size(), 128u);
    EXPECT_EQ(readBytes(file.string()), before);
    EXPECT_TRUE(otherTold()) << "the others are told even when nothing was removed";
    const auto removed = send({{"action", "deleteNamedMacro"}, {"id", "m0"}});
    EXPECT_EQ(removed.value->size(), 127u);
    // One character too long, a forbidden character, and not a string. Unlike the well-formed but
    // unknown "zzz", these are refused without telling anyone.
    for (const json& id : {json(std::string(81, 'a')), json("a/b"), json(7)}) {
        EXPECT_EQ(send({{"action", "deleteNamedMacro"}, {"id", id}}).error,
                  "Invalid macro identifier.");
        EXPECT_TRUE(webOf(*other).scripts.empty());
    }
}

TEST_F(Macros, ABrokenLibraryIsReportedAndNeverOverwritten) {
    const auto two = json::array({macro("a", "One"), macro("a", "Two")}).dump();
    auto many = json::array();
    for (int i = 0; i < 129; ++i)
        many.push_back(macro("m" + std::to_string(i), "M" + std::to_string(i)));
    struct Row {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // The repeated id comes with two different names, so only the id can be the cause. All three
    // actions must give the same message, since each has to load the library before doing anything
    // else.
    const std::vector<Row> rows = {
        {"same id twice", two, "The saved macro library is invalid."},
        {"129 macros", many.dump(), "The saved macro library is invalid."},
        {"empty file", "", "The saved macro library is too large or unreadable."},
        {"not JSON", "[{", "The data couldn’t be read because it isn’t in the correct format."},
        {"key missing", R"([{"id":"a","name":"n"}])",
         "The data couldn’t be read because it is missing."},
    };
    for (const auto& row : rows) {
        // Planted once per row, not per request: the file must survive all three requests byte for
        // byte.
        putLibrary(row.bytes);
        for (const json& request : {json{{"action", "namedMacros"}},
                                    json{{"action", "saveNamedMacro"}, {"macro", macro("z", "Z")}},
                                    json{{"action", "deleteNamedMacro"}, {"id", "a"}}}) {
            EXPECT_EQ(send(request).error, std::string(row.error)) << row.name << " " << request;
            EXPECT_EQ(readBytes(file.string()), row.bytes) << row.name;
            EXPECT_TRUE(webOf(*other).scripts.empty()) << row.name;
        }
    }
}

} // namespace
} // namespace gwpp::testing
