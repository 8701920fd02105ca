// The two session files: their forms, the layout merge by document id, the reader's fallbacks
// and the keeping aside of a file that cannot be used.

#include "base/app_error.hpp"
#include "session_fixture.hpp"
#include "shell/session/session_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
using namespace gwpp::session;
namespace fs = std::filesystem;

// The active document is always "a", whatever the list holds, so a window built with other ids or
// with no documents names an active one that is not in it.
json window(const std::string& id, json docs, bool visible = true) {
    return {{"id", id},
            {"session", {{"docs", std::move(docs)}, {"active", "a"}}},
            {"visible", visible}};
}

// The mask keeps the permission bits and drops the file type, so a file and a folder can both be
// compared with plain octal modes.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Each test gets its own fixture and so its own temp folder. The "store" subfolder does not exist
// at the start: a test either lets writeSession create it or puts something there itself. Both
// kinds of save are given the store() path, and the layout file appears beside it.
class SessionFiles : public ::testing::Test {
protected:
    std::string store() const { return folder.file("store/session.json"); }
    std::string layout() const { return folder.file("store/session-layout.json"); }
    json read(const std::string& path) const { return json::parse(readBytes(path)); }
    TempFolder folder;
};

TEST_F(SessionFiles, FullFormCompactsUnchangedOriginalsAndEmptyCardsAndReadsBack) {
    // One document per case: "a" has equal texts and an empty card list, so both get compacted;
    // "b" has a real original and a card, so nothing may change; "c" has no original and a key of
    // its own, which must pass through untouched.
    const json docs = {
        {{"id", "a"}, {"text", "same"}, {"original", "same"}, {"imageCards", json::array()}},
        {{"id", "b"}, {"text", "new"}, {"original", "old"}, {"imageCards", {{{"k", 1}}}}},
        {{"id", "c"}, {"text", "x"}, {"own", {1, 2}}}};
    writeSession(false, "GEN-1", "W1", json::array({window("W1", docs)}), store());
    const json written = read(store());
    const json& a = written["windows"][0]["session"]["docs"][0];
    EXPECT_EQ(a, (json{{"id", "a"}, {"text", "same"}, {"originalSameAsText", true}}));
    EXPECT_EQ(written["windows"][0]["session"]["docs"][1], docs[1]);
    EXPECT_EQ(written["windows"][0]["session"]["docs"][2], docs[2]);
    EXPECT_EQ(written["generation"], "GEN-1");
    EXPECT_EQ(written["activeWindow"], "W1");
    // Session files hold the full text of documents, so only the owner may read the file or enter
    // the folder that the save created.
    EXPECT_EQ(modeOf(store()), 0600u);
    EXPECT_EQ(modeOf(folder.file("store")), 0700u);

    const auto stored = readStoredSession(store());
    ASSERT_TRUE(stored.session);
    EXPECT_FALSE(stored.problem);
    // Reading turns the flag back into a full original, but the empty card list does not return:
    // for a reader, a missing "imageCards" and an empty one mean the same.
    const json& back = (*stored.session)["windows"][0]["session"]["docs"][0];
    EXPECT_EQ(back, (json{{"id", "a"}, {"text", "same"}, {"original", "same"}}));
}

TEST_F(SessionFiles, LayoutOfTheSameGenerationWinsAndTakesContentById) {
    const json full = json::array({window("W1", {doc("a", "alpha", "alpha0")}),
                                   window("W2", {doc("b", "beta", "beta")}),
                                   window("W3", {doc("c", "gone", "gone")})});
    // The full save has to come first, as it is the only source of the texts that the layout
    // entries below lack.
    writeSession(false, "G", "W1", full, store());
    // The layout: W2 before W1, W1 hidden, a renamed doc, no W3.
    json w1 = window("W1", {{{"id", "a"}, {"name", "renamed.txt"}}}, false);
    json w2 = window("W2", {{{"id", "b"}}});
    // The first argument selects the layout form. The generation "G" matches the full save, which
    // is what lets this layout be used at all.
    writeSession(true, "G", "W2", json::array({w2, w1}), store());
    EXPECT_FALSE(read(layout())["windows"][1]["session"]["docs"][0].contains("text"));

    const auto stored = readStoredSession(store());
    ASSERT_TRUE(stored.session);
    const json& s = *stored.session;
    EXPECT_EQ(s["activeWindow"], "W2");
    // The layout decides which windows exist and in what order, so W3 is gone although the session
    // file still has it.
    ASSERT_EQ(s["windows"].size(), 2u);
    EXPECT_EQ(s["windows"][0]["id"], "W2");
    EXPECT_EQ(s["windows"][1]["visible"], false);
    const json& a = s["windows"][1]["session"]["docs"][0];
    // The name comes from the layout entry and replaces the stored "a.txt", while text and
    // original are looked up in the session file by the id "a".
    EXPECT_EQ(a["name"], "renamed.txt");
    EXPECT_EQ(a["text"], "alpha");
    EXPECT_EQ(a["original"], "alpha0");
    // The session file holds "b" with the same-as-text flag in place of an original, since both
    // were "beta". The merged document must still end up with a real original.
    EXPECT_EQ(s["windows"][0]["session"]["docs"][0]["original"], "beta");
}

// Locked documents carry their image cards sealed; the quit save is layout-only, so a merge
// that dropped them would lose them on every normal restart.
TEST_F(SessionFiles, SealedImageCardsSurviveALayoutSave) {
    json locked = doc("l", "-----BEGIN armored", "-----BEGIN armored");
    locked["sealedImageCards"] = "SEALED";
    writeSession(false, "G", "W", json::array({window("W", {locked})}), store());
    writeSession(true, "G", "W", json::array({window("W", {locked})}), store());
    // The layout save was handed the complete document and left the cards out, so the value found
    // after reading can only have come from the session file.
    EXPECT_FALSE(read(layout())["windows"][0]["session"]["docs"][0].contains("sealedImageCards"));
    const auto stored = readStoredSession(store());
    ASSERT_TRUE(stored.session);
    EXPECT_EQ((*stored.session)["windows"][0]["session"]["docs"][0]["sealedImageCards"], "SEALED");
}

TEST_F(SessionFiles, LayoutIsIgnoredWholeWhenItCannotBeCompleted) {
    const json full = json::array({window("W1", {doc("a", "t", "o")})});
    // Each row breaks one condition for using the layout. A single window or document that cannot
    // be completed rejects the whole layout instead of being left out of it.
    const struct {
        const char* name;
        std::string generation;
        json windows;
    } rows[] = {
        {"other generation", "OLD", json::array({window("W1", {{{"id", "a"}}})})},
        {"unknown window", "G", json::array({window("W9", {{{"id", "a"}}})})},
        {"document without stored text", "G", json::array({window("W1", {{{"id", "zz"}}})})},
        {"document without id", "G", json::array({window("W1", {{{"name", "n"}}})})},
    };
    for (const auto& row : rows) {
        writeSession(false, "G", "W1", full, store());
        // "W9" as the active window marks the layout: if any of it were taken over, the check for
        // "W1" below would fail.
        writeSession(true, row.generation, "W9", row.windows, store());
        const auto stored = readStoredSession(store());
        ASSERT_TRUE(stored.session) << row.name;
        EXPECT_EQ((*stored.session)["activeWindow"], "W1") << row.name;
        EXPECT_EQ((*stored.session)["windows"][0]["session"]["docs"][0]["text"], "t") << row.name;
    }
    // The session file from the last row is still in place, so a layout that does not even parse
    // must fall back to it as well.
    writeBytes(layout(), "{garbage");
    EXPECT_EQ((*readStoredSession(store()).session)["generation"], "G");
}

TEST_F(SessionFiles, UnusableSessionFilesAreKeptAsideAndSaidOnce) {
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"truncated", R"({"generation":"G","windows":[{"id":"W","sess)"},
        {"garbage", "\x01\x02not json"},
        {"array", "[1,2]"},
        {"wrong shape", R"({"windows":{"id":"W"}})"},
    };
    for (const auto& row : rows) {
        // Starting from an empty folder lets the count below prove that exactly one file remains,
        // the one kept aside.
        fs::remove_all(folder.file("store"));
        fs::create_directories(folder.file("store"));
        writeBytes(store(), row.bytes);
        const auto stored = readStoredSession(store());
        EXPECT_FALSE(stored.session) << row.name;
        ASSERT_TRUE(stored.problem) << row.name;
        // Only the start of the new name is checked, because what follows the last hyphen is left
        // open here.
        EXPECT_NE(stored.problem->find("kept as “session.json.unreadable-"), std::string::npos)
            << *stored.problem;
        EXPECT_FALSE(fs::exists(store())) << row.name;
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(folder.file("store")))
            kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << row.name;
        // The bytes must be kept exactly, even when there are none, so that the user can still try
        // to recover something by hand.
        EXPECT_EQ(readBytes(kept[0].string()), row.bytes) << row.name;
    }
    // A corrupt session file is not rescued by a layout file.
    writeBytes(store(), "{");
    // This layout is well formed, but it has no document contents to offer, so it cannot stand in
    // for the session.
    writeBytes(layout(), R"({"generation":"G","windows":[]})");
    EXPECT_FALSE(readStoredSession(store()).session);
}

TEST_F(SessionFiles, MissingFileIsNoSessionAndNoProblem) {
    const auto stored = readStoredSession(store());
    EXPECT_FALSE(stored.session);
    // A missing file is an ordinary state, unlike an unusable one, and must not lead to a message.
    EXPECT_FALSE(stored.problem);
}

TEST_F(SessionFiles, WindowsThatCannotBeReadAreReportedAndTheRestKept) {
    fs::create_directories(folder.file("store"));
    // The first window has no id and the second is complete. Session and problem are both set
    // here, so a caller must not take a problem to mean that there is no session. The window
    // without an id also stays in the list, hence the size of 2.
    writeBytes(store(),
               R"({"windows":[{"session":{"docs":[]}},{"id":"W","session":{"docs":[]}}]})");
    const auto stored = readStoredSession(store());
    ASSERT_TRUE(stored.session);
    EXPECT_EQ((*stored.session)["windows"].size(), 2u);
    EXPECT_TRUE(stored.problem);
}

TEST_F(SessionFiles, AFolderInPlaceOfTheFileIsMovedAside) {
    // This creates a folder named session.json, which exists but cannot be read as a file.
    fs::create_directories(store());
    const auto stored = readStoredSession(store());
    EXPECT_FALSE(stored.session);
    EXPECT_TRUE(stored.problem);
    EXPECT_FALSE(fs::exists(store()));
}

TEST_F(SessionFiles, SupportFolderThatIsAFileFailsTheSaveWithItsReason) {
    // A plain file where the folder should be makes it impossible to create or enter "store", so
    // the save must throw instead of failing silently.
    writeBytes(folder.file("store"), "a file");
    try {
        writeSession(false, "G", "", json::array(), store());
        FAIL() << "saved";
    } catch (const AppError& error) {
        EXPECT_NE(std::string(error.what()).find("could not be saved"), std::string::npos);
    }
    EXPECT_FALSE(readStoredSession(store()).session);
}

// The file is put together from each window's own text; its bytes are the JSON writer's.
TEST_F(SessionFiles, FileBytesAreTheCompactJsonOfTheWholeSession) {
    // Quotes, line breaks, tabs and non-ASCII letters appear in texts, and also in a window id and
    // the generation, because text joined by hand goes wrong exactly where escaping is needed.
    const json docs = {
        doc("a", "same \"q\"\n\t\xC3\xA9", "same \"q\"\n\t\xC3\xA9"),
        doc("b", "new", "old"),
        {{"id", "c"}, {"text", "x"}, {"imageCards", json::array()}, {"k", {1, 2.5}}}};
    const json windows =
        json::array({window("W \"1\" \xE2\x82\xAC", docs),
                     window("W2", json::array(), false),
                     {{"id", "W3"}, {"session", {{"docs", {}}}}, {"visible", true}}});
    for (const bool layout : {false, true}) {
        writeSession(layout, "G\\1", "W2", windows, store());
        // The JSON library keeps object keys sorted, so dump() puts "activeWindow" before
        // "generation" whatever the order here. The writer has to produce that same order.
        json expected = {{"generation", "G\\1"}, {"activeWindow", "W2"}, {"windows", windows}};
        for (auto& entry : expected["windows"])
            for (auto& d : entry["session"]["docs"]) {
                if (layout) {
                    for (const char* key : content_keys)
                        d.erase(key);
                } else {
                    // The contains() test must come first: operator[] on a missing key of a
                    // non-const object would insert a null and change the expected bytes.
                    if (d.contains("original") && d["original"] == d["text"]) {
                        d.erase("original");
                        d["originalSameAsText"] = true;
                    }
                    if (d.contains("imageCards") && d["imageCards"].empty()) d.erase("imageCards");
                }
            }
        // The loop variable hides the fixture's method of the same name, hence the explicit this.
        EXPECT_EQ(readBytes(layout ? this->layout() : store()), expected.dump()) << layout;
    }
}

TEST(SessionMerge, CompletesPartialEntriesOrFails) {
    const json stored = {{"docs",
                          {doc("a", "text a", "orig a"),
                           {{"id", "b"}, {"text", "b"}, {"original", "b"}, {"imageCards", {1}}}}}};
    // The partial session lists "b" before "a" and brings its own text for "a". Its order and its
    // values win, and the stored side only fills gaps.
    const json merged = mergeSessionDocs(
        {{"docs", {{{"id", "b"}, {"name", "B"}}, {{"id", "a"}, {"text", "mine"}}}}, {"k", 1}},
        stored);
    EXPECT_EQ(merged["k"], 1);
    EXPECT_EQ(
        merged["docs"][0],
        (json{{"id", "b"}, {"name", "B"}, {"text", "b"}, {"original", "b"}, {"imageCards", {1}}}));
    // The stored "a" also has the name "a.txt", which is absent here: the merge fills in missing
    // contents, not other keys. The entry's own text "mine" is kept beside the stored original.
    EXPECT_EQ(merged["docs"][1], (json{{"id", "a"}, {"text", "mine"}, {"original", "orig a"}}));

    // An id unknown to the stored session is accepted when the entry is complete by itself, and
    // the flag counts as giving the original.
    const json same = mergeSessionDocs(
        {{"docs", {{{"id", "n"}, {"text", "t"}, {"originalSameAsText", true}}}}}, stored);
    EXPECT_EQ(same["docs"][0], (json{{"id", "n"}, {"text", "t"}, {"original", "t"}}));
    // An explicit empty list says that the cards were removed, so the stored card must not come
    // back. A missing key, as in the first merge, does bring it back.
    const json noCards =
        mergeSessionDocs({{"docs", {{{"id", "b"}, {"imageCards", json::array()}}}}}, stored);
    EXPECT_FALSE(noCards["docs"][0].contains("imageCards"));

    // The last row differs from the accepted "mine" case only in its id: "new" has no stored
    // original to fall back on. An empty id fails even with complete contents.
    const struct {
        const char* name;
        json partial;
    } bad[] = {
        {"duplicate ids", {{"docs", {{{"id", "a"}}, {{"id", "a"}}}}}},
        {"unknown id without text", {{"docs", {{{"id", "new"}}}}}},
        {"empty id", {{"docs", {{{"id", ""}, {"text", "t"}, {"original", "t"}}}}}},
        {"no id", {{"docs", {{{"text", "t"}, {"original", "t"}}}}}},
        {"text not a string", {{"docs", {{{"id", "a"}, {"text", 3}}}}}},
        {"new text without original", {{"docs", {{{"id", "new"}, {"text", "t"}}}}}},
    };
    for (const auto& row : bad)
        EXPECT_THROW(mergeSessionDocs(row.partial, stored), AppError) << row.name;
}

TEST(SessionMerge, ParsesOnlyObjectsWithDocumentLists) {
    EXPECT_EQ(parseSessionText(R"({"docs":[]})"), (json{{"docs", json::array()}}));
    // The argument is a JSON value that should be a string of session text, so the list covers
    // strings with bad contents as well as values that are not strings at all. All of them give
    // the same message.
    for (const json& bad : {json("[1]"), json(R"({"active":"a"})"), json(R"({"docs":[1]})"),
                            json("{not json"), json(7), json()}) {
        try {
            parseSessionText(bad);
            ADD_FAILURE() << bad;
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), corrupt_session_message) << bad;
        }
    }
}

TEST(SessionMerge, SessionDocumentsAppendsWaitingTabsLastOneActive) {
    const json session = {{"docs", {{{"id", "A"}}, {{"id", "B"}}}}, {"active", "A"}};
    // "B" is already listed and is not added twice, "C" and "D" go to the end, and "D", the last
    // one waiting, becomes active. With nothing waiting, "A" stays active.
    const json listed = sessionDocuments(session, {{{"id", "B"}}, {{"id", "C"}}, {{"id", "D"}}});
    EXPECT_EQ(documentIds(listed), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(listed["active"], "D");
    EXPECT_EQ(sessionDocuments(session, {})["active"], "A");
}

TEST(SessionMerge, ExpandOriginalLeavesOtherFlagsAlone) {
    const json expanded = expandOriginalText(
        {{"docs",
          {{{"id", "a"}, {"text", "t"}, {"originalSameAsText", true}},
           {{"id", "b"}, {"text", "t"}, {"originalSameAsText", false}},
           {{"id", "c"}, {"text", "t"}, {"original", "o"}, {"originalSameAsText", true}}}}});
    // The flag is replaced by the original it stands for, so it must be gone afterwards.
    EXPECT_EQ(expanded["docs"][0], (json{{"id", "a"}, {"text", "t"}, {"original", "t"}}));
    EXPECT_EQ(expanded["docs"][1]["originalSameAsText"], false);
    // An original that is present wins over the flag: "o" stays and is not overwritten with the
    // text "t".
    EXPECT_EQ(expanded["docs"][2]["original"], "o");
}

} // namespace
} // namespace gwpp::testing
