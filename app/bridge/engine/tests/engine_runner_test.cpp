#include "base/child_process.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/engine/engine_action.hpp"
#include "platform/headless/headless_application.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;

// An App whose bundle Resources folder is a temp folder holding a fake engine script.
class EngineRunner : public ::testing::Test {
protected:
    EngineRunner()
        : platform(resources.path().string()),
          app(std::make_shared<App>(platform, defaults, "/nowhere/session.json")) {
        base::ignoreBrokenPipes();
        editor = app->makeEditorWindow("ID-engine", json::object());
    }

    void fakeEngine(const std::string& body) {
        const auto path = resources.file(engine::engine_program_name);
        writeBytes(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }

    headless::PageAnswer ask(json request) {
        request["action"] = "vantorEngine";
        const auto answer =
            static_cast<headless::HeadlessWebView&>(*editor->web).post(std::move(request));
        app->fileReads.sync([] {});
        platform.queue.runPending();
        EXPECT_EQ(answer->calls, 1);
        return *answer;
    }
    json value(json request) {
        auto answer = ask(std::move(request));
        EXPECT_EQ(answer.error, std::nullopt);
        return answer.value.value_or(json("no value"));
    }
    std::string error(json request) { return ask(std::move(request)).error.value_or("no error"); }

    TempFolder resources;
    headless::HeadlessApplication platform;
    headless::MemoryDefaults defaults;
    std::shared_ptr<App> app;
    std::shared_ptr<EditorContext> editor;
};

TEST_F(EngineRunner, FrontChecksComeBeforeTheEngine) {
    EXPECT_EQ(error({{"command", 7}}), "Missing Vantor engine command.");
    EXPECT_EQ(error(json::object()), "Missing Vantor engine command.");
    EXPECT_EQ(error({{"command", "Info"}}), "Unsupported Vantor engine command.");
    // No engine in the bundle: a value, not an error, for every valid command.
    for (const auto& command : engine::engine_commands)
        EXPECT_EQ(value({{"command", command.word}}), json({{"available", false}}));
    fakeEngine("cat");
    EXPECT_EQ(error({{"command", "Info"}}), "Unsupported Vantor engine command.");
}

TEST_F(EngineRunner, PayloadGoesOnStandardInputAndTheCommandAsArgument) {
    fakeEngine(R"(printf '{"argument":"%s","stdin":' "$1"; cat; printf '}')");
    EXPECT_EQ(value({{"command", "csv_page"}, {"payload", {{"page", 2}, {"filter", "ä/\""}}}}),
              json({{"argument", "csv_page"}, {"stdin", {{"filter", "ä/\""}, {"page", 2}}}}));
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
        std::optional<json> value;
        std::string error;
    };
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
    const std::string big(8 << 20, 'q');
    // Echoes 8 MiB back while writing 1 MiB of noise to stderr first.
    fakeEngine("head -c 1048576 /dev/zero >&2; cat");
    EXPECT_EQ(value({{"command", "transform_lines"}, {"payload", {{"text", big}}}})["text"], big);

    // 100 MB of output.
    fakeEngine("printf '[\"'; head -c 100000000 /dev/zero | tr '\\0' a; printf '\"]'");
    EXPECT_EQ(value({{"command", "info"}})[0].get_ref<const std::string&>().size(), 100000000u);

    // The engine closes its input at once, or never reads it: the app survives.
    fakeEngine("exec 0<&-; echo '{\"closed\":true}'");
    EXPECT_EQ(value({{"command", "info"}, {"payload", {{"text", big}}}}), json({{"closed", true}}));
    fakeEngine("echo '{\"unread\":true}'; sleep 0.2");
    EXPECT_EQ(value({{"command", "info"}, {"payload", {{"text", big}}}}), json({{"unread", true}}));
}

TEST_F(EngineRunner, TheEngineSeesOnlyItsThreeDescriptors) {
    // Another child's pipe is open in the app meanwhile, as a terminal's would be.
    auto other = base::makePipe();
    ASSERT_TRUE(other.ok());
    fakeEngine("exec /usr/bin/python3 -c 'import os\n"
               "def is_open(fd):\n"
               "    try: os.fstat(fd); return True\n"
               "    except OSError: return False\n"
               "print([fd for fd in range(4096) if is_open(fd)])'");
    EXPECT_EQ(value({{"command", "info"}}), json({0, 1, 2}));
    ::close(other->read);
    ::close(other->write);
}

TEST(EngineProcess, RequestIsZeroedAfterWriting) {
    base::WipedBytes request;
    const std::string text = R"({"password":"hunter2"})";
    request.assign(text.begin(), text.end());
    auto run = engine::runEngineProcess("/bin/cat", "-", request);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->output, text);
    EXPECT_TRUE(std::all_of(request.begin(), request.end(), [](char c) { return c == 0; }));

    auto missing = engine::runEngineProcess("/nowhere/gwpp-engine", "info", request);
    EXPECT_FALSE(missing.ok());
}

TEST(EngineProcess, PayloadThatJsonCannotCarryIsRefused) {
    EXPECT_EQ(engine::requestBytes({{"text", "\xFF"}}).error(), "Invalid Vantor engine payload.");
    auto bytes = engine::requestBytes({{"a", 1}, {"b", "/"}});
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), R"({"a":1,"b":"/"})");
}

} // namespace
} // namespace gwpp::testing
