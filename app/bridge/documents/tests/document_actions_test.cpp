/*
 * Posts the page's JSON requests for opening, saving and local history to a headless window, then
 * checks the answers against real files in a temporary folder. A request goes in through ask,
 * which drains the background queues and then the main one, so an answer can be compared right
 * after the call; refusal does the same for requests that must fail. Panel answers are scripted
 * beforehand and used up in order, and the panels shown are recorded, so a test can also prove
 * that no panel appeared. Saves are checked on both sides: the reply's encoding, digest and
 * revision, and the bytes left on disk.
 */
#include "app_fixture.hpp"
#include "base/digest.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/documents/document_actions.hpp"
#include "bridge/documents/revision_token.hpp"
#include "project/workspace_services.hpp"

#include <filesystem>
#include <future>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

namespace fs = std::filesystem;
using gwpp::testing::readBytes;
using gwpp::testing::TempFolder;
using gwpp::testing::writeBytes;
using nlohmann::json;

class DocumentActions : public AppFixture {
protected:
    // The base fixture is built before these members, so its platform already exists when the
    // reference to its panels is bound and the window is opened.
    DocumentActions() : panels(platform.scriptedPanels), editor(openShown()) {}

    // Posts the request and lets the file-reads, workspace and main queues finish.
    json ask(json request, std::optional<std::string>* error = nullptr) {
        // The answer object is filled in later by the reply, so nothing in it may be read until
        // the queues below have run.
        const auto answer = webOf(*editor).post(std::move(request));
        // The empty tasks return once the work queued before them is done. The main queue comes
        // last, so that what the background work hands to it runs before the answer is checked.
        app->fileReads.sync([] {});
        WorkspaceServices::queue().sync([] {});
        platform.queue.runPending();
        // Exactly one reply: a request left unanswered fails here, and so does one answered twice.
        EXPECT_EQ(answer->calls, 1);
        // A caller that passes error takes over judging it; without it, an unexpected refusal
        // fails the test here.
        if (error)
            *error = answer->error;
        else
            EXPECT_EQ(answer->error, std::nullopt);
        // The string marks an answer without a value, which keeps it apart from a JSON null, the
        // valid answer to a cancelled Save As.
        return answer->value.value_or(json("no value"));
    }
    std::string refusal(json request) {
        // A request that wrongly succeeds yields "no error", so the comparison in the test fails
        // with a readable text.
        std::optional<std::string> error;
        ask(std::move(request), &error);
        return error.value_or("no error");
    }

    TempFolder folder;
    headless::ScriptedPanels& panels;
    std::shared_ptr<EditorContext> editor;
};

TEST_F(DocumentActions, PendingFilesAreReadOnceInOrder) {
    // With nothing handed over the answer is an empty array, not null, so the page can loop over
    // it unconditionally.
    EXPECT_EQ(ask({{"action", "pendingFiles"}}), json::array());
    writeBytes(folder.file("a.txt"), "alpha");
    fs::create_directory(folder.path() / "dir");
    // The literal is split because a \x escape takes in the hex digits that follow: the b and e of
    // "beta" would otherwise join the BF.
    writeBytes(folder.file("b.txt"), "\xEF\xBB\xBF"
                                     "beta");
    app->openFiles(
        {folder.file("a.txt"), folder.file("dir"), folder.file("b.txt"), folder.file("a.txt:12")});
    // The script only announces that files have come; their contents wait until the page asks for
    // them.
    EXPECT_EQ(webOf(*editor).scripts.back(), "window.dispatchEvent(new Event('files-opened'))");

    const json rows = ask({{"action", "pendingFiles"}});
    ASSERT_EQ(rows.size(), 4u);
    // A file opened without a line has no such key at all, rather than a zero or null.
    EXPECT_FALSE(rows[0].contains("line"));
    // "NAME:LINE" from outside is the file NAME shown at that line.
    EXPECT_EQ(rows[3]["path"], rows[0]["path"]);
    EXPECT_EQ(rows[3]["line"], 12);
    EXPECT_EQ(rows[0]["text"], "alpha");
    // A folder handed from outside opens as the window's project.
    EXPECT_EQ(rows[1], json({{"name", "dir"},
                             {"path", fs::canonical(folder.path() / "dir").string()},
                             {"directory", true}}));
    // EF BB BF is the UTF-8 byte order mark; it is reported as an encoding of its own so that a
    // later save can write the mark again.
    EXPECT_EQ(rows[2]["encoding"], "utf8-bom");
    // The first request emptied the list, so a page that asks twice does not open the files twice.
    EXPECT_EQ(ask({{"action", "pendingFiles"}}), json::array());
}

TEST_F(DocumentActions, OpenReadsTheChosenFilesWithTheRequestedEncoding) {
    // E9 is é in windows-1252, but in UTF-8 it begins a three-byte sequence. With nothing after it
    // the file is invalid UTF-8, so this one file serves both the success and the failure below.
    writeBytes(folder.file("w.txt"), "caf\xE9");
    EXPECT_EQ(refusal({{"action", "open"}, {"encoding", 5}}), "Choose a supported text encoding.");
    EXPECT_TRUE(panels.opened.empty());

    // One answer for each of the three requests that follow; the empty list is a cancelled panel.
    // The refused request above used none.
    panels.openAnswers = {{folder.file("w.txt")}, {folder.file("w.txt")}, {}};
    const json chosen = ask({{"action", "open"}, {"encoding", "windows-1252"}});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0]["text"], "caf\xC3\xA9");
    EXPECT_EQ(chosen[0]["encoding"], "windows-1252");
    EXPECT_TRUE(panels.opened[0].multipleSelection);
    // A null encoding counts as none chosen. The failure is put in the file's own row and the
    // request itself succeeds, so one unreadable file need not spoil the others of a multiple
    // selection.
    EXPECT_EQ(ask({{"action", "open"}, {"encoding", nullptr}})[0]["error"],
              "This file is not valid UTF-8 text. Try File → Open with Encoding.");
    EXPECT_EQ(ask({{"action", "open"}}), json::array()); // cancelled
}

TEST_F(DocumentActions, SaveToTheDocumentsFile) {
    struct Case {
        const char* name;
        std::optional<std::string> disk; // the file before the save, none: missing
        json request;                    // "path" is added
        std::string written;
        json reply; // without "path", "name" and "revision"
    };
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // two bytes of mark, then two for each letter, make 6.
    const std::string le_bom_hi = std::string("\xFF\xFEh\0i\0", 6);
    // 5 MiB is above the 4 MiB from which digestBesideWrite starts a thread; the other cases take
    // the direct path.
    std::string long_text(5u << 20, 'x'); // long enough for its digest to be taken beside the write
    // Two bytes replace two, so the length stays the same while the text gains a character outside
    // ASCII.
    long_text.replace(1000, 2, "\xC3\xA9");
    // None of these requests names a revision, so planForPath reads the file and compares it. A
    // missing base text counts as empty: against "x" that is an overwrite, against an empty file
    // it is not. A missing file is never an overwrite, whatever the digest. With no encoding sent,
    // a file that still matches its base lends its own: the bytes of "hi" decode as UTF-16 with a
    // mark, so "ho" is written that way.
    const Case cases[] = {
        {"a long text replaces the file",
         "old",
         {{"text", long_text}, {"original", "old"}},
         long_text,
         {{"encoding", "utf8"}}},
        {"new file, no encoding", std::nullopt, {{"text", "new"}}, "new", {{"encoding", "utf8"}}},
        {"new file in the requested encoding",
         std::nullopt,
         {{"text", "A"}, {"encoding", "utf16-be"}},
         std::string("\0A", 2),
         {{"encoding", "utf16-be"}}},
        {"new file in the load encoding",
         std::nullopt,
         {{"text", "\xC3\xA9"}, {"originalEncoding", "iso-8859-1"}},
         "\xE9",
         {{"encoding", "iso-8859-1"}}},
        {"unchanged file keeps its encoding and mark",
         le_bom_hi,
         {{"text", "ho"}, {"original", "hi"}},
         std::string("\xFF\xFEh\0o\0", 6),
         {{"encoding", "utf16-le-bom"}}},
        {"changed on disk is overwritten and told",
         "theirs",
         {{"text", "mine"}, {"original", "base"}},
         "mine",
         {{"encoding", "utf8"}, {"overwrote", true}}},
        {"no base text for a non-empty file",
         "x",
         {{"text", "y"}},
         "y",
         {{"encoding", "utf8"}, {"overwrote", true}}},
        {"empty file and no base text", "", {{"text", "y"}}, "y", {{"encoding", "utf8"}}},
        {"the digest of the loaded bytes stands for the base text",
         le_bom_hi,
         {{"text", "ho"},
          {"originalDigest", base::hexDigestOf(base::DigestKind::sha256, le_bom_hi)}},
         std::string("\xFF\xFEh\0o\0", 6),
         {{"encoding", "utf16-le-bom"}}},
        {"a digest of other bytes: changed on disk",
         "theirs",
         {{"text", "mine"},
          {"originalDigest", base::hexDigestOf(base::DigestKind::sha256, "base")}},
         "mine",
         {{"encoding", "utf8"}, {"overwrote", true}}},
        {"a digest and a missing file",
         std::nullopt,
         {{"text", "new"}, {"originalDigest", "00"}},
         "new",
         {{"encoding", "utf8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is also the file name, so no case sees what another one wrote.
        const std::string path = folder.file(std::string(c.name) + ".txt");
        if (c.disk) writeBytes(path, *c.disk);
        json request = c.request;
        request["action"] = "save";
        request["path"] = path;
        json reply = c.reply;
        reply["path"] = path;
        reply["name"] = std::string(c.name) + ".txt";
        // The revision comes from the file's status and cannot be put in the table. It is checked
        // against the file and then blanked on both sides.
        reply["revision"] = "";
        json answer = ask(request);
        ASSERT_TRUE(answer.is_object()) << answer;
        EXPECT_EQ(answer["revision"], *documents::currentRevision(path));
        answer["revision"] = "";
        // What the next save compares the file with.
        EXPECT_EQ(answer["digest"], base::hexDigestOf(base::DigestKind::sha256, c.written));
        answer.erase("digest");
        // Comparing whole objects also catches keys that should not be there, such as "overwrote"
        // on a file that had not changed.
        EXPECT_EQ(answer, reply);
        EXPECT_EQ(readBytes(path), c.written);
    }
}

TEST_F(DocumentActions, RefusedSavesWriteNothing) {
    const std::string path = folder.file("kept.txt");
    writeBytes(path, "kept");
    struct Case {
        const char* name;
        json request;
        std::string message;
    };
    // The last case passes the check of the new text, as "x" fits UTF-8. It fails when planForPath
    // encodes the base text in the load encoding to compare it with the disk, as the euro sign is
    // not in ISO-8859-1.
    const Case cases[] = {
        {"text missing", {{"path", path}}, "The file couldn’t be saved."},
        {"text not a string", {{"path", path}, {"text", 3}}, "The file couldn’t be saved."},
        {"unknown encoding",
         {{"path", path}, {"text", "x"}, {"encoding", "UTF8"}},
         "Choose a supported text encoding."},
        {"unknown load encoding",
         {{"path", path}, {"text", "x"}, {"originalEncoding", 1}},
         "Choose a supported text encoding."},
        {"text not representable",
         {{"path", path}, {"text", "\xE2\x82\xAC"}, {"encoding", "iso-8859-1"}},
         "Some characters cannot be saved as ISO-8859-1. Use a Unicode encoding or remove "
         "those characters."},
        {"base text not representable in the load encoding",
         {{"path", path},
          {"text", "x"},
          {"original", "\xE2\x82\xAC"},
          {"encoding", "utf8"},
          {"originalEncoding", "iso-8859-1"}},
         "Some characters cannot be saved as ISO-8859-1. Use a Unicode encoding or remove "
         "those characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json request = c.request;
        request["action"] = "save";
        EXPECT_EQ(refusal(request), c.message);
        EXPECT_EQ(readBytes(path), "kept");
    }
    fs::create_directory(folder.path() / "dir");
    // Planning refuses over encodings only and treats an unreadable destination as missing, so
    // this refusal and the next come from the later write.
    EXPECT_EQ(refusal({{"action", "save"}, {"path", folder.file("dir")}, {"text", "x"}}),
              "The file “dir” couldn’t be saved because it is a folder.");
    EXPECT_EQ(refusal({{"action", "save"}, {"path", folder.file("no/such.txt")}, {"text", "x"}}),
              "The file “such.txt” couldn’t be saved because the folder doesn’t exist.");
    // A request with a path must not fall back to asking for another place when it fails.
    EXPECT_TRUE(panels.saved.empty());
}

TEST_F(DocumentActions, SavesTheWindowSessionsTextOfADocumentWithAnEdit) {
    // The second argument is the version the session is held at; edits are looked up under that
    // name.
    editor->setSession({{"docs", {{{"id", "d"}, {"text", "h\xC3\xA9llo"}, {"original", "x"}}}}},
                       "page-2");
    // The length is that of the stored text before the edit, and positions count characters, not
    // UTF-8 bytes: "héllo" is 6 bytes but has length 5, and position 2 lies just after the é.
    const auto edit = [](std::size_t from, std::size_t to, std::string insert, std::size_t length) {
        return json{{"from", from}, {"to", to}, {"insert", insert}, {"length", length}};
    };
    const std::string path = folder.file("session.txt");
    struct Case {
        const char* name;
        json edits;
        std::string written;
    };
    // In the last case the edit for page-3 would turn the whole text into "b"; the expected
    // "ahéllo" shows that only the edit of the held version, page-2, was applied.
    const Case cases[] = {
        {"as the session holds it", {{"page-2", edit(5, 5, "", 5)}}, "h\xC3\xA9llo"},
        {"typed since, after a two-byte character",
         {{"page-2", edit(2, 2, "-", 5)}},
         "h\xC3\xA9-llo"},
        // Sent while the page's next session save was on its way: the held version's edit.
        {"one edit for each version the page may be held at",
         {{"page-2", edit(0, 0, "a", 5)}, {"page-3", edit(0, 5, "b", 1)}},
         "ah\xC3\xA9llo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = ask({{"action", "save"},
                                 {"path", path},
                                 {"sessionDocument", "d"},
                                 {"textEdits", c.edits},
                                 {"originalDigest", "00"}});
        // The digest must be of the text after the edit, since the page never sent that text and
        // relies on this value for its next save.
        EXPECT_EQ(answer["digest"], base::hexDigestOf(base::DigestKind::sha256, c.written));
        EXPECT_EQ(readBytes(path), c.written);
    }
    // The page then sends the text itself.
    writeBytes(path, "kept");
    // In turn: a length that does not fit the stored 5, a document the session lacks, a version
    // not held, a key that is not looked up, and no edit at all. The first is found by applyEdit
    // on the workspace queue, the others by saveText before anything is queued, yet the page gets
    // the same message.
    for (const json& request :
         {json{{"sessionDocument", "d"}, {"textEdits", {{"page-2", edit(0, 0, "", 4)}}}},
          json{{"sessionDocument", "e"}, {"textEdits", {{"page-2", edit(0, 0, "", 5)}}}},
          json{{"sessionDocument", "d"}, {"textEdits", {{"page-1", edit(0, 0, "", 5)}}}},
          json{{"sessionDocument", "d"}, {"textEdit", edit(0, 0, "", 5)}},
          json{{"sessionDocument", "d"}}}) {
        json save = request;
        save["action"] = "save";
        save["path"] = path;
        EXPECT_EQ(refusal(save), gwpp::session_text_unknown_message) << request;
        EXPECT_EQ(readBytes(path), "kept");
    }
    // A session the page did not name (a tab moved out of it) is edited by nothing.
    editor->setSession(editor->session());
    json save = {{"action", "save"},
                 {"path", path},
                 {"sessionDocument", "d"},
                 {"textEdits", {{"page-2", edit(0, 0, "", 5)}}}};
    // The session was set again without a version, so editOfHeldVersion has nothing to match,
    // although this edit would fit the text.
    EXPECT_EQ(refusal(save), gwpp::session_text_unknown_message);
}

TEST_F(DocumentActions, AFileOfTheLoadedRevisionIsNotReadBeforeTheWrite) {
    const std::string path = folder.file("same.txt");
    writeBytes(path, "old");
    const std::string loaded = *documents::currentRevision(path);
    // The encoding is sent on purpose: without it or a load encoding, planForPath has no encoding
    // to go by, skips the revision check and reads the file.
    const auto save = [&](const std::string& text, const std::string& digest) {
        return ask({{"action", "save"},
                    {"path", path},
                    {"text", text},
                    {"encoding", "utf8"},
                    {"originalDigest", digest},
                    {"originalRevision", loaded}});
    };
    // A digest of other bytes would say it changed: the unchanged revision decides.
    EXPECT_FALSE(save("new", "00").contains("overwrote"));
    EXPECT_EQ(readBytes(path), "new");
    // The old text still reaches the history, read from the replaced file after the write.
    json texts = json::array();
    for (const auto& row : ask({{"action", "historyList"}, {"key", path}}))
        texts.push_back(row["text"]);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The newest entry comes first.
    EXPECT_EQ(texts, (json{"new", "old"}));
    // Another revision: the digest is compared as before.
    writeBytes(path, "theirs");
    // The revision still names the file that held "old", so it no longer matches. The digest is of
    // "new", which the last save left, and "theirs" differs from it.
    EXPECT_EQ(save("mine", base::hexDigestOf(base::DigestKind::sha256, "new"))["overwrote"], true);
}

TEST_F(DocumentActions, SaveWritesThroughALinkAndKeepsTheMode) {
    const std::string target = folder.file("target.sh");
    writeBytes(target, "echo old");
    // An unusual mode, so that a replacement file created with default permissions would be
    // noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    fs::create_symlink(target, folder.path() / "link.sh");
    const json answer = ask({{"action", "save"},
                             {"path", folder.file("link.sh")},
                             {"text", "echo new"},
                             {"original", "echo old"}});
    // A save to a known path answers with the path as asked, link and all; Save As answers with
    // the resolved one.
    EXPECT_EQ(answer["path"], folder.file("link.sh"));
    EXPECT_EQ(answer["revision"], *documents::currentRevision(target));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.sh"));
    EXPECT_EQ(readBytes(target), "echo new");
    struct stat status {};
    ::stat(target.c_str(), &status);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
}

TEST_F(DocumentActions, SaveAsThroughThePanel) {
    // No path and no scripted answer: the panel is shown and cancelled, which is a null value and
    // not an error.
    EXPECT_EQ(ask({{"action", "save"}, {"text", "x"}}), json(nullptr)); // cancelled
    EXPECT_EQ(panels.saved.back().suggestedName, "Untitled.txt");

    EXPECT_EQ(refusal({{"action", "save"}, {"text", "\xE2\x82\xAC"}, {"encoding", "iso-8859-1"}}),
              "Some characters cannot be saved as ISO-8859-1. Use a Unicode encoding or remove "
              "those characters.");
    EXPECT_EQ(panels.saved.size(), 1u); // refused before any panel

    const std::string open = folder.file("open.txt");
    writeBytes(open, "other tab");
    panels.saveAnswers = {open};
    // One match in the list is enough. The check follows the panel and comes before any write, so
    // the other tab's file keeps its bytes.
    EXPECT_EQ(refusal({{"action", "save"}, {"text", "x"}, {"openPaths", {"/a", open}}}),
              "That file is already open in another tab.");
    EXPECT_EQ(readBytes(open), "other tab");

    const std::string target = folder.file("real.txt");
    writeBytes(target, "old");
    fs::create_symlink(target, folder.path() / "alias.txt");
    panels.saveAnswers = {folder.file("alias.txt"), folder.file("fresh.txt")};
    // An empty path counts as none and leads to the panel. The chosen alias is resolved before the
    // write, so the answer names real.txt.
    json answer = ask({{"action", "save"},
                       {"text", "new"},
                       {"name", "notes.md"},
                       {"originalEncoding", "utf16-le"},
                       {"path", ""}});
    EXPECT_EQ(panels.saved.back().suggestedName, "notes.md");
    EXPECT_EQ(answer["path"], target);
    EXPECT_EQ(answer["name"], "real.txt");
    EXPECT_EQ(answer["encoding"], "utf16-le");
    // The file did hold "old", but a destination chosen in the panel is never reported as
    // overwritten.
    EXPECT_FALSE(answer.contains("overwrote"));
    // Three letters of two bytes each and no mark in front, as "utf16-le" is the encoding without
    // one.
    EXPECT_EQ(readBytes(target), std::string("n\0e\0w\0", 6));

    // "yes" is not a boolean, so skipHistory is taken as false and the save goes ahead.
    answer = ask({{"action", "save"}, {"text", "fresh"}, {"skipHistory", "yes"}});
    EXPECT_EQ(answer["path"], folder.file("fresh.txt"));
    EXPECT_EQ(answer["encoding"], "utf8");
    EXPECT_EQ(readBytes(folder.file("fresh.txt")), "fresh");
}

TEST_F(DocumentActions, SavesKeepLocalHistoryThatThePageListsAndPurges) {
    const std::string path = folder.file("kept.txt");
    writeBytes(path, "old");
    // The save is answered from the workspace queue; the main loop does not wait for it.
    WorkspaceServices::queue().sync([] {});
    std::promise<void> release;
    // The gate holds the workspace queue, so the save posted next cannot run yet. The future is
    // shared because queued work must be copyable.
    WorkspaceServices::queue().async([gate = release.get_future().share()] { gate.wait(); });
    const auto pending = webOf(*editor).post({{"action", "save"},
                                              {"path", path},
                                              {"original", "old"},
                                              {"text", "new"},
                                              {"historyKey", "draft-1"}});
    // The post has returned while the save still waits behind the gate: the window was not held
    // up.
    EXPECT_EQ(pending->calls, 0);
    release.set_value();
    WorkspaceServices::queue().sync([] {});
    platform.queue.runPending();
    EXPECT_EQ(pending->calls, 1);

    const json list = ask({{"action", "historyList"}, {"key", path}});
    // One save leaves two entries, the bytes it replaced and the text it wrote.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["text"], "new");
    EXPECT_EQ(list[1]["text"], "old");
    EXPECT_EQ(
        ask({{"action", "historySnapshot"}, {"key", path}, {"name", "kept.txt"}, {"text", "now"}}),
        true);
    EXPECT_EQ(ask({{"action", "historyList"}, {"key", path}}).size(), 3u);
    // An empty key or one that is not a string answers false without an error, while a key with no
    // history answers true, as nothing is left to remove.
    for (const json& key : {json(""), json(3), json(nullptr)})
        EXPECT_EQ(ask({{"action", "purgeHistory"}, {"key", key}}), false) << key.dump();
    EXPECT_EQ(ask({{"action", "purgeHistory"}, {"key", path}}), true);
    EXPECT_EQ(ask({{"action", "purgeHistory"}, {"key", "never had any"}}), true);
    EXPECT_EQ(ask({{"action", "historyList"}, {"key", path}}), json::array());
}

// The page holds text: a name that is not UTF-8 reaches it in a form that comes back as the
// same bytes, so Save writes the file that was opened and nothing beside it.
TEST_F(DocumentActions, ANameThatIsNotUtf8IsSavedUnderItsOwnBytes) {
    // The bytes FF and FE never occur in valid UTF-8, so this name cannot go into JSON text as it
    // is.
    const std::string name = "with space \xFF\xFE name.txt";
    const std::string file = folder.file(name);
    writeBytes(file, "before");
    app->openFiles({file});
    // As the bridge carries it: JSON text, which must be valid UTF-8.
    const json rows = json::parse(ask({{"action", "pendingFiles"}}).dump());
    ASSERT_EQ(rows.size(), 1u);
    const std::string pagePath = rows[0]["path"];
    EXPECT_NE(pagePath, file);
    EXPECT_EQ(rows[0]["name"], pagePath.substr(pagePath.rfind('/') + 1));

    const json saved = json::parse(
        ask({{"action", "save"}, {"text", "after"}, {"original", "before"}, {"path", pagePath}})
            .dump());
    EXPECT_EQ(saved["path"], pagePath);
    EXPECT_EQ(saved["name"], rows[0]["name"]);
    EXPECT_FALSE(saved.contains("overwrote"));
    EXPECT_EQ(readBytes(file), "after");
    // A path turned back wrongly would have created a second file beside the first.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);

    panels.saveAnswers = {file};
    // The panel gives the raw bytes and the page its own form; listContains turns the page's paths
    // back before comparing, so the two still match.
    EXPECT_EQ(refusal({{"action", "save"}, {"text", "x"}, {"openPaths", {pagePath}}}),
              "That file is already open in another tab.");

    std::optional<std::string> error;
    // The folder is missing, so the refusal has to name a file whose name is not UTF-8. Dumping
    // the message would throw if the raw byte were in it.
    ask({{"action", "save"}, {"text", "x"}, {"path", folder.file("nowhere/\xFF.txt")}}, &error);
    ASSERT_TRUE(error);
    EXPECT_NO_THROW((void)json(*error).dump()); // sentences name it as the page shows it
}

} // namespace
} // namespace gwpp::testing
