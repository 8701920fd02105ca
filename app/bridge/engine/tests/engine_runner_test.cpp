/*
 * Drives the engine action of a headless App against small shell scripts that play the engine. A
 * test writes a script into the bundle folder, posts a request through the editor's web view and
 * compares the one reply that comes back. The card tests use a script that saves its input and
 * returns a prepared answer, so both the request and the later work on stored cards can be
 * examined. The last tests call the process runner and the request encoder directly, without an
 * App.
 */
#include "base/child_process.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/documents/locked_text.hpp"
#include "bridge/documents/revision_token.hpp"
#include "bridge/engine/engine_action.hpp"
#include "bridge/image_cards/image_card_store.hpp"
#include "image_fixtures.hpp"
#include "platform/headless/headless_application.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// An App whose bundle Resources folder is a temp folder holding a fake engine script.
class EngineRunner : public ::testing::Test {
protected:
    EngineRunner()
        : platform(resources.path().string()),
          app(std::make_shared<App>(platform, defaults, "/nowhere/session.json")) {
        // A script that exits or closes its input early turns the app's next write into SIGPIPE,
        // which by default would end the whole test program.
        base::ignoreBrokenPipes();
        editor = app->makeEditorWindow("ID-engine", json::object());
    }

    // A later call overwrites the script, so one test can swap engines between requests. The
    // execute bit is needed for the file to be started as a program.
    void fakeEngine(const std::string& body) {
        const auto path = resources.file(engine::engine_program_name);
        writeBytes(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }

    // Makes the asynchronous action look synchronous: the empty task on fileReads waits for the
    // work queued there before it, then runPending delivers what was posted to the main queue.
    // Swapping the two steps would look for the reply before it exists.
    headless::PageAnswer ask(json request) {
        request["action"] = "vantorEngine";
        const auto answer =
            static_cast<headless::HeadlessWebView&>(*editor->web).post(std::move(request));
        app->fileReads.sync([] {});
        platform.queue.runPending();
        EXPECT_EQ(answer->calls, 1);
        return *answer;
    }
    // A missing value becomes the string "no value", so a comparison fails with a readable
    // difference instead of throwing on an empty optional.
    json value(json request) {
        auto answer = ask(std::move(request));
        EXPECT_EQ(answer.error, std::nullopt);
        return answer.value.value_or(json("no value"));
    }
    std::string error(json request) { return ask(std::move(request)).error.value_or("no error"); }

    // Declaration order is construction order: platform takes its path from resources, and app
    // refers to platform and defaults. Destruction runs backwards, so app goes before what it
    // refers to.
    TempFolder resources;
    headless::HeadlessApplication platform;
    headless::MemoryDefaults defaults;
    std::shared_ptr<App> app;
    std::shared_ptr<EditorContext> editor;
};

TEST_F(EngineRunner, FrontChecksComeBeforeTheEngine) {
    // A command that is not a string counts as missing, just like an absent one.
    EXPECT_EQ(error({{"command", 7}}), "Missing Vantor engine command.");
    EXPECT_EQ(error(json::object()), "Missing Vantor engine command.");
    EXPECT_EQ(error({{"command", "Info"}}), "Unsupported Vantor engine command.");
    // No engine in the bundle: a value, not an error, for every valid command.
    for (const auto& command : engine::engine_commands)
        EXPECT_EQ(value({{"command", command.word}}), json({{"available", false}}));
    fakeEngine("cat");
    // The same refusal with an engine present shows that the name is checked first. Matching is
    // case-sensitive: "info" is a command, "Info" is not.
    EXPECT_EQ(error({{"command", "Info"}}), "Unsupported Vantor engine command.");
}

TEST_F(EngineRunner, PayloadGoesOnStandardInputAndTheCommandAsArgument) {
    // The script builds its answer from what it received: the first argument goes into "argument"
    // and the raw input is pasted in as "stdin". Input that was not valid JSON would therefore
    // spoil the whole reply.
    fakeEngine(R"(printf '{"argument":"%s","stdin":' "$1"; cat; printf '}')");
    EXPECT_EQ(value({{"command", "csv_page"}, {"payload", {{"page", 2}, {"filter", "ä/\""}}}}),
              json({{"argument", "csv_page"}, {"stdin", {{"filter", "ä/\""}, {"page", 2}}}}));
    // A payload that is not an object is replaced by an empty one and the command still runs.
    EXPECT_EQ(value({{"command", "info"}, {"payload", "not a dictionary"}}),
              json({{"argument", "info"}, {"stdin", json::object()}}));
    // The bundle folder is the application's own, whatever the page sent.
    EXPECT_EQ(value({{"command", "audit"}, {"payload", {{"bundle_resources_dir", "/elsewhere"}}}}),
              json({{"argument", "audit"},
                    {"stdin", {{"bundle_resources_dir", resources.path().string()}}}}));
}

TEST_F(EngineRunner, ExitStatusAndOutputDecideTheAnswer) {
    struct Case {
        const char* name;
        const char* script;
        // Empty when the row expects an error; the error text is then the one compared.
        std::optional<json> value;
        std::string error;
    };
    // A non-zero exit or a signal makes the answer an error even when '{}' was printed, with
    // stderr as its text if that is valid UTF-8 and not blank after trimming. With exit status 0
    // the output must parse to an object or array: 42 is valid JSON but is still refused.
    const Case cases[] = {
        {"sentence on stderr", "echo 'Incorrect password.' >&2; echo '{}'; exit 1", std::nullopt,
         "Incorrect password."},
        {"spaces trimmed", "printf '\\n  Bad thing. \\t\\r\\n' >&2; exit 3", std::nullopt,
         "Bad thing."},
        {"silent failure", "exit 1", std::nullopt, "Vantor engine failed."},
        {"blank stderr", "printf ' \\n' >&2; exit 1", std::nullopt, "Vantor engine failed."},
        {"stderr not UTF-8", "printf '\\377\\376' >&2; exit 1", std::nullopt,
         "Vantor engine failed."},
        {"killed by a signal", "echo '{}'; kill -9 $$", std::nullopt, "Vantor engine failed."},
        {"empty output", "exit 0", std::nullopt,
         "The data couldn’t be read because it isn’t in the correct format."},
        {"a bare number", "echo 42", std::nullopt,
         "The data couldn’t be read because it isn’t in the correct format."},
        {"not JSON", "echo '{\"a\":'", std::nullopt,
         "The data couldn’t be read because it isn’t in the correct format."},
        {"stderr ignored on success", "echo noise >&2; echo '[1,{\"b\":null}]'",
         json::parse("[1,{\"b\":null}]"), ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fakeEngine(row.script);
        const auto answer = ask({{"command", "lock"}, {"payload", {{"text", "x"}}}});
        if (row.value) {
            EXPECT_EQ(answer.value, row.value);
        } else {
            EXPECT_EQ(answer.error, row.error);
        }
    }
}

TEST_F(EngineRunner, LargeStreamsNeitherDeadlockNorBreakThePipe) {
    // 8 << 20 is 8,388,608 characters, far more than a pipe holds. The app has to write the input
    // while draining both outputs; if it finished one stream first, script and app would each wait
    // for the other.
    const std::string big(8 << 20, 'q');
    // Echoes 8 MiB back while writing 1 MiB of noise to stderr first.
    fakeEngine("head -c 1048576 /dev/zero >&2; cat");
    EXPECT_EQ(value({{"command", "transform_lines"}, {"payload", {{"text", big}}}})["text"], big);

    // 100 MB of output.
    fakeEngine("printf '[\"'; head -c 100000000 /dev/zero | tr '\\0' a; printf '\"]'");
    // The script prints an array with one string, its zero bytes turned into the letter a. Taking
    // a reference avoids copying 100 MB just to measure it.
    EXPECT_EQ(value({{"command", "info"}})[0].get_ref<const std::string&>().size(), 100000000u);

    // The engine closes its input at once, or never reads it: the app survives.
    fakeEngine("exec 0<&-; echo '{\"closed\":true}'");
    // Here the write fails because the reading end is closed. That must not hide the answer, since
    // the script still exits with 0 and prints valid JSON.
    EXPECT_EQ(value({{"command", "info"}, {"payload", {{"text", big}}}}), json({{"closed", true}}));
    // The input stays open but unread, so the write fills the pipe and stalls until the script
    // exits after 0.2 seconds.
    fakeEngine("echo '{\"unread\":true}'; sleep 0.2");
    EXPECT_EQ(value({{"command", "info"}, {"payload", {{"text", big}}}}), json({{"unread", true}}));
}

TEST_F(EngineRunner, TheEngineSeesOnlyItsThreeDescriptors) {
    // Another child's pipe is open in the app meanwhile, as a terminal's would be.
    auto other = base::makePipe();
    ASSERT_TRUE(other.ok());
    // The exec replaces the shell, so the list describes the engine process itself. fstat fails on
    // a closed descriptor, and Python prints the list in a form that is also JSON. An inherited
    // end of the other pipe would appear as a further number and could keep that pipe from
    // reaching its end.
    fakeEngine("exec /usr/bin/python3 -c 'import os\n"
               "def is_open(fd):\n"
               "    try: os.fstat(fd); return True\n"
               "    except OSError: return False\n"
               "print([fd for fd in range(4096) if is_open(fd)])'");
    EXPECT_EQ(value({{"command", "info"}}), json({0, 1, 2}));
    ::close(other->read);
    ::close(other->write);
}

// A fake engine that keeps the request it got and answers a reply the test wrote.
class EngineBatchCards : public EngineRunner {
protected:
    // The base class has already built the App, so the variable can only affect paths worked out
    // from here on. It has to lead to the same folder as the store member below, or the test and
    // the app would look at different records.
    EngineBatchCards() {
        ::setenv("XDG_DATA_HOME", (data.path() / "data").c_str(), 1);
        fakeEngine("cat > '" + data.file("request.json") + "'; cat '" + data.file("reply.json") +
                   "'");
        // Paths serve as keys in the request and reply, so symbolic links in the temp folder are
        // resolved first to make the strings match.
        plain = fs::canonical(writeFile("plain.txt", "0123456789")).string();
        locked = fs::canonical(writeFile("locked.txt", locked_text)).string();
        // Some tests write a record file by hand before the store has saved anything, so its
        // folder must already exist.
        fs::create_directories(store.folder);
    }
    std::string writeFile(const std::string& name, const std::string& text) {
        writeBytes(data.file(name), text);
        return data.file(name);
    }
    // Both files are sent whatever the prepared reply says about them, so a test can let the
    // engine report on just one. The request goes through value, which also checks that no error
    // came back.
    json batch(const std::string& mode, const json& updated) {
        writeBytes(data.file("reply.json"), json({{"updated_files", updated}}).dump());
        return value(
            {{"command", "batch"},
             {"payload", {{"mode", mode}, {"paths", {plain, locked}}, {"password", "pw"}}}});
    }
    // Holds the request of the latest run, since the script overwrites the file.
    json sentRequest() { return json::parse(readBytes(data.file("request.json"))); }
    json cardList(std::vector<std::string> ids) {
        json list = json::array();
        for (auto& id : ids)
            list.push_back({{"id", id}, {"position", 1}, {"src", pngDataUrl()}, {"width", 8}});
        return list;
    }
    // Cards are stored under the file's present revision, so the file must be written before this
    // is called.
    void storeCards(const std::string& path, std::vector<std::string> ids) {
        ASSERT_TRUE(*store.storeCards(cardList(ids), path, *documents::currentRevision(path)));
    }

    TempFolder data;
    std::string plain, locked;
    cards::ImageCardStore store{(data.path() / "data" / "Inkhollow++" / "Image Cards").string()};
    const std::string locked_text = std::string(documents::locked_begin_line) + "\nAAAA\n" +
                                    std::string(documents::locked_end_line);
};

TEST_F(EngineBatchCards, LockSendsThePlainFilesCardsAndPurgesOnlyWhatWasLocked) {
    storeCards(plain, {"a", "b"});
    writeBytes(store.recordPath(locked), R"({"revision":"r","sealed":"S"})");
    // The engine could not lock the plain file: its cards stay, and none is reported purged.
    json reply = batch("lock", {{{"path", plain}, {"locked", false}, {"error", "x"}}});
    // Both paths were sent, but cards are attached for the plain file alone; the sealed record of
    // the locked file stays out.
    EXPECT_EQ(sentRequest()["image_cards_by_path"], json({{plain, cardList({"a", "b"})}}));
    // An empty list means cards were sent and none was purged. When no cards were sent the key is
    // absent, as the last step shows.
    EXPECT_EQ(reply["purged_card_ids"], json::array());
    EXPECT_TRUE(fs::exists(store.recordPath(plain)));

    reply = batch("lock", {{{"path", plain}, {"locked", true}}});
    EXPECT_EQ(reply["purged_card_ids"], json({"a", "b"}));
    EXPECT_FALSE(fs::exists(store.recordPath(plain)));

    // Without cards nothing is attached or reported.
    reply = batch("lock", {{{"path", plain}, {"locked", true}}});
    EXPECT_FALSE(sentRequest().contains("image_cards_by_path"));
    EXPECT_FALSE(reply.contains("purged_card_ids"));
}

TEST_F(EngineBatchCards, UnlockBringsCardsBackOrAnswersTheOldRecord) {
    writeBytes(store.recordPath(locked), R"({"revision":"r","sealed":"SEALED"})");
    // The reply carries no image_cards, so the sealed text of the stored record is handed to the
    // page. The revision given is the file's current one, not the "r" in the record.
    json reply = batch("unlock", {{{"path", locked}, {"locked", false}}});
    EXPECT_EQ(reply["legacy_sealed_by_path"],
              json({{locked,
                     {{"sealed", "SEALED"}, {"revision", *documents::currentRevision(locked)}}}}));

    // Plays the engine's part of writing the unlocked text. The returned cards must then be found
    // under the revision of this new content.
    writeBytes(locked, "now plain text");
    reply =
        batch("unlock", {{{"path", locked}, {"locked", false}, {"image_cards", cardList({"c"})}}});
    EXPECT_FALSE(reply.contains("legacy_sealed_by_path"));
    EXPECT_EQ(store.cardsForDocument(locked, *documents::currentRevision(locked), "now plain text"),
              cardList({"c"}));

    // Any other mode runs no card step.
    storeCards(plain, {"d"});
    // The mode is compared exactly: "Lock" is not "lock", so the cards survive although the reply
    // says the file was locked.
    reply = batch("Lock", {{{"path", plain}, {"locked", true}}});
    EXPECT_FALSE(sentRequest().contains("image_cards_by_path"));
    EXPECT_TRUE(fs::exists(store.recordPath(plain)));
}

TEST(EngineProcess, RequestIsZeroedAfterWriting) {
    base::WipedBytes request;
    const std::string text = R"({"password":"hunter2"})";
    request.assign(text.begin(), text.end());
    // cat takes "-" as its standard input, so the output proves that the whole request was written
    // before the buffer was zeroed.
    auto run = engine::runEngineProcess("/bin/cat", "-", request);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->output, text);
    EXPECT_TRUE(std::all_of(request.begin(), request.end(), [](char c) { return c == 0; }));

    // A program that cannot be started is a failed result, not a run with an exit status.
    auto missing = engine::runEngineProcess("/nowhere/gwpp-engine", "info", request);
    EXPECT_FALSE(missing.ok());
}

TEST(EngineProcess, PayloadThatJsonCannotCarryIsRefused) {
    // The byte 0xFF never occurs in UTF-8, so the text cannot be written as JSON. The caller gets
    // an error result instead of an exception.
    EXPECT_EQ(engine::requestBytes({{"text", "\xFF"}}).error(), "Invalid Vantor engine payload.");
    auto bytes = engine::requestBytes({{"a", 1}, {"b", "/"}});
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), R"({"a":1,"b":"/"})");
}

} // namespace
} // namespace gwpp::testing
