/*
 * Runs the worker resource actions through a real editor window's bridge, with a temporary folder
 * standing as the application's resources. Each test writes the files it needs, posts an action,
 * lets the background read and the main queue finish, and compares the answer.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"

#include <filesystem>

namespace gwpp::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct ResourcesFolder {
    TempFolder resources;
};

// ResourcesFolder is a base, not a member, and comes first because bases are built in order: its
// folder must exist when AppFixture's constructor is given the path.
class Workers : protected ResourcesFolder, public AppFixture {
protected:
    Workers() : AppFixture(bridgeRoutes(), resources.path().string()), editor(openShown()) {}
    headless::PageAnswer ask(const std::string& action) {
        const auto answer = webOf(*editor).post({{"action", action}});
        // The empty task waits for the reads queued before it; only then can the pending main
        // queue work deliver the answer. In the other order the answer would not be there yet.
        app->fileReads.sync([] {});
        platform.queue.runPending();
        return *answer;
    }
    std::shared_ptr<EditorContext> editor;
};

TEST_F(Workers, EachActionAnswersItsOwnScript) {
    struct Row {
        const char* action;
        const char* file;
    };
    const Row rows[] = {
        {"extractionWorker", "extraction-worker.js"},
        {"listWorker", "list-worker.js"},
        {"csvWorker", "csv-worker.js"},
        {"jsonValidationWorker", "json-validation-worker.js"},
        {"outlineWorker", "editor-outline-worker.js"},
        {"filterViewWorker", "filter-view-worker.js"},
        {"jsonExplorerWorker", "json-explorer-worker.js"},
        {"openFileSearchWorker", "open-file-search-worker.js"},
        {"typeScriptWorker", "typescript-worker.js"},
    };
    for (const auto& row : rows)
        writeBytes(resources.file(row.file), std::string("// ") + row.file);
    // A decoy named after the action: its file is editor-outline-worker.js, so a lookup by action
    // name would be caught.
    writeBytes(resources.file("outlineWorker"), "wrong file");
    for (const auto& row : rows)
        EXPECT_EQ(ask(row.action).value, json(std::string("// ") + row.file)) << row.action;

    // This script was served a moment ago, so the error also shows that it is read anew for each
    // request.
    fs::remove(resources.file("csv-worker.js"));
    EXPECT_TRUE(ask("csvWorker").error) << "a missing script is its own error";
    // The byte 0xFF cannot occur in UTF-8.
    writeBytes(resources.file("list-worker.js"), "\xFF\xFE bad");
    EXPECT_EQ(ask("listWorker").error,
              "The file “list-worker.js” couldn’t be opened using text encoding Unicode (UTF-8).");
}

TEST_F(Workers, TypeScriptLibrariesAreTheLibDeclarations) {
    EXPECT_TRUE(ask("typeScriptLibraries").error) << "no ts-libs folder";
    fs::create_directories(resources.path() / "ts-libs");
    EXPECT_EQ(ask("typeScriptLibraries").value, json::array());
    writeBytes(resources.file("ts-libs/lib.es5.d.ts"), "es5");
    writeBytes(resources.file("ts-libs/lib.dom.d.ts"), "dom");
    // The readme fails both name tests, while other.d.ts has the right ending but lacks the "lib"
    // start.
    writeBytes(resources.file("ts-libs/README.md"), "readme");
    writeBytes(resources.file("ts-libs/other.d.ts"), "other");
    const auto answer = ask("typeScriptLibraries");
    // An assertion that stops the test, since the loop below dereferences the value.
    ASSERT_TRUE(answer.value);
    // The folder's listing order is not fixed, so the entries are compared as a sorted map.
    std::map<std::string, std::string> got;
    for (const auto& entry : *answer.value)
        got[entry["path"]] = entry["text"];
    EXPECT_EQ(got,
              (std::map<std::string, std::string>{{"/__inkhollow_ts_libs__/lib.dom.d.ts", "dom"},
                                                  {"/__inkhollow_ts_libs__/lib.es5.d.ts", "es5"}}));
}

} // namespace
} // namespace gwpp::testing
