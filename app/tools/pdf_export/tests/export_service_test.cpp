/*
 * Tests the PDF export from the page's request to its answer, with scripted panels in place of
 * real ones and real files in a temporary folder. A test posts a request, answers or cancels the
 * save panel, and then calls settle, which waits for the export queue and runs the pending
 * main-queue work. Only after that is the answer to a started export ready to check. The hook
 * before the commit lets a test change the destination at the critical moment.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/pdf_export_action.hpp"
#include "tools/pdf_export/export_service.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace gwpp {
namespace {

using nlohmann::json;
using pdf_export::ExportError;
using pdf_export::textOf;
namespace fs = std::filesystem;

// Only the last extension is dropped, a name that is all extension is kept, runs of white space
// become one space, and control and zero-width characters disappear.
TEST(SuggestedPdfName, FromTheDocumentsName) {
    struct Case {
        std::string name;
        bool selection;
        std::string suggested;
    };
    // Shows a byte limit beside the character limit: 300 one-byte letters are cut to 120, but
    // these 200 letters take 400 bytes and are cut to 220, which is 110 letters.
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "\xC3\xA9"; // 2 bytes each
    const Case cases[] = {
        {"notes.txt", true, "notes-selection.pdf"},
        {"notes.txt", false, "notes.pdf"},
        {"dir/x.tar.gz", false, "x.tar.pdf"},
        {"", false, "Untitled.pdf"},
        {".profile", false, ".profile.pdf"},
        {std::string(300, 'a'), false, std::string(120, 'a') + ".pdf"},
        {"a\tb\n\nc.txt", false, "a b c.pdf"},
        {"\x01lead\x7F", false, "lead.pdf"},
        {"\xE2\x80\x8Bzero width", false, "zero width.pdf"},
        {accented + ".md", false, accented.substr(0, 220) + ".pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestedPdfName(c.name, c.selection), c.suggested) << c.name;
}

class PdfExport : public testing::AppFixture {
protected:
    // Posts the body as the editor's page would. The returned answer is filled in later if the
    // export gets as far as the save panel.
    std::shared_ptr<headless::PageAnswer> request(json body) {
        body["action"] = "exportPdf";
        return webOf(*editor).post(body);
    }
    std::shared_ptr<headless::PageAnswer> start(const std::string& text = "hello\n",
                                                std::string source = "") {
        json body = {{"text", text}, {"name", "notes.txt"}, {"scope", "document"}};
        if (!source.empty()) body["sourcePath"] = source;
        return request(body);
    }
    // The newest save panel, so at least one must have been opened. A refused request opens none,
    // and this then still gives the earlier one.
    headless::PendingSave& panel() { return *platform.scriptedPanels.begunSaves.back(); }
    // Lets the export job and then its finish on the main queue run.
    void settle() {
        // The queue is serial, so an empty job that has finished proves that the export queued
        // before it has too. The order matters: the export posts its finish to the main queue,
        // which has to be run afterwards.
        app->pdfExport.queue().sync([] {});
        platform.queue.runPending();
    }
    std::shared_ptr<headless::PageAnswer> exportTo(const std::string& path,
                                                   const std::string& source = "") {
        auto answer = start("hello\n", source);
        panel().answer(path);
        settle();
        return answer;
    }
    // Sorted, because directory iteration has no fixed order. Names with a leading dot are
    // included, so a leftover temporary folder shows up.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::shared_ptr<EditorContext> editor = openShown();
    testing::TempFolder temp;
};

TEST_F(PdfExport, RefusesBeforeThePanel) {
    EXPECT_EQ(request({{"text", 1}, {"name", "n"}, {"scope", "document"}})->error,
              export_request_message);
    EXPECT_EQ(request({{"text", "t"}, {"name", "n"}, {"scope", "all"}})->error,
              export_request_message);
    // One byte over the limit, the smallest text that is too large.
    EXPECT_EQ(request({{"text", std::string(pdf_export::max_text_bytes + 1, 'x')},
                       {"name", "n"},
                       {"scope", "document"}})
                  ->error,
              textOf(ExportError::tooLarge));
    EXPECT_TRUE(platform.scriptedPanels.begunSaves.empty());

    // The source need not exist for this: the panel's folder is taken from its path. The request
    // stays unanswered while the panel is open.
    const auto first = start("t", "/some/folder/notes.txt");
    EXPECT_FALSE(first->answered);
    EXPECT_EQ(panel().options.title, "Export Document as PDF");
    EXPECT_EQ(panel().options.suggestedName, "notes.pdf");
    EXPECT_EQ(panel().options.folder, "/some/folder");
    ASSERT_EQ(panel().options.filters.size(), 1u);
    EXPECT_EQ(panel().options.filters[0].patterns, std::vector<std::string>{"*.pdf"});
    EXPECT_EQ(panel().owner, editor->window.get());
    // A second request is refused at once and leaves the first one's panel open, so the cancel
    // below still reaches the first.
    EXPECT_EQ(start()->error, pdf_export::export_running_message);
    panel().cancel();
    EXPECT_EQ(first->value, json({{"cancelled", true}}));
    EXPECT_TRUE(start()->error == std::nullopt); // the export is no longer active
}

TEST_F(PdfExport, WritesANewFileAndReplacesAnUnchangedOne) {
    const std::string target = temp.file("out.pdf");
    const auto created = exportTo(target);
    ASSERT_TRUE(created->value) << created->error.value_or("");
    EXPECT_EQ(created->value, json({{"path", target}, {"pages", 1}}));
    EXPECT_EQ(listing(), std::vector<std::string>{"out.pdf"}); // no temporary folder left
    auto& progress = *platform.scriptedPanels.progress.back();
    // The page count is reported after page 1 and then every tenth page, so a one-page export
    // gives a single count.
    EXPECT_EQ(progress.details, (std::vector<std::string>{"Preparing pages…", "Rendered 1 page…"}));
    EXPECT_TRUE(progress.closed);
    EXPECT_EQ(progress.owner, editor->window.get());

    ::chmod(target.c_str(), 0604);
    struct stat before {};
    ::stat(target.c_str(), &before);
    const auto replaced = exportTo(target);
    ASSERT_TRUE(replaced->value) << replaced->error.value_or("");
    struct stat after {};
    ::stat(target.c_str(), &after);
    // A new inode shows that another file took the old one's place instead of the old one being
    // rewritten. The mode 0604 differs from the 0600 a rendered file is created with, so it must
    // have been carried over from the replaced file.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
}

TEST_F(PdfExport, ADestinationThatChangesDuringTheExportIsLeftAlone) {
    struct Case {
        const char* name;
        bool existed;
        std::function<void(const std::string&)> change;
    };
    // One case for each way a destination can differ from what it was when chosen: it appears,
    // disappears, gets other content, or keeps its content and changes only its times.
    const Case cases[] = {
        {"created meanwhile", false,
         [](const std::string& path) { testing::writeBytes(path, "other"); }},
        {"deleted", true, [](const std::string& path) { ::unlink(path.c_str()); }},
        {"rewritten", true, [](const std::string& path) { testing::writeBytes(path, "other!"); }},
        {"touched", true,
         [](const std::string& path) {
             // Sets both times to 1,000,000 seconds after the epoch, far from the time the file
             // was just written.
             const struct utimbuf times = {1'000'000, 1'000'000};
             ::utime(path.c_str(), &times);
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        const std::string target = temp.file("changed" + std::to_string(++round) + ".pdf");
        if (c.existed) testing::writeBytes(target, "mine");
        // Runs on the export queue inside exportTo, while the captured c and target are still
        // alive; the hook is cleared after the loop because it refers to both.
        app->pdfExport.hooks.beforeCommit = [&] { c.change(target); };
        const auto answer = exportTo(target);
        EXPECT_EQ(answer->error, textOf(ExportError::destinationChanged)) << c.name;
        const std::string left = fs::exists(target) ? testing::readBytes(target) : "";
        // PDF bytes at the target would match none of these, so the check fails if the export was
        // committed after all.
        EXPECT_TRUE(left == "" || left == "other" || left == "other!" || left == "mine") << c.name;
    }
    app->pdfExport.hooks.beforeCommit = nullptr;
    // The temporary folder must be removed after a refused commit too, not only after a successful
    // one.
    for (const auto& name : listing())
        EXPECT_EQ(name.find(".glyphwick-pdf-"), std::string::npos) << name;
}

TEST_F(PdfExport, TheSourceAndWhatIsNotAFileAreRefusedBeforeTheProgressPanel) {
    const std::string source = temp.file("notes.txt");
    testing::writeBytes(source, "hello\n");
    ::link(source.c_str(), temp.file("hard.txt").c_str());
    // The links give the source two more names, one by inode and one by path resolution, so
    // comparing path strings would not be enough to protect it.
    fs::create_symlink(source, temp.path() / "soft.txt");
    fs::create_directory(temp.path() / "folder");
    for (const char* chosen : {"notes.txt", "hard.txt", "soft.txt"})
        EXPECT_EQ(exportTo(temp.file(chosen), source)->error, textOf(ExportError::sourceProtected))
            << chosen;
    EXPECT_EQ(exportTo(temp.file("folder"))->error, textOf(ExportError::destinationChanged));
    fs::create_symlink(temp.file("folder"), temp.path() / "dangling");
    fs::remove(temp.path() / "folder");
    // Each refusal above came before rendering started, so no progress panel was ever made.
    EXPECT_TRUE(platform.scriptedPanels.progress.empty());
    EXPECT_TRUE(
        exportTo(temp.file("fine.pdf"), temp.file("gone.txt"))->value); // no source: no check
    EXPECT_EQ(testing::readBytes(source), "hello\n");
}

TEST_F(PdfExport, CancelsAnswerTheCancellationAndWriteNothing) {
    const json cancelled = {{"cancelled", true}};
    const std::string target = temp.file("out.pdf");

    auto dismissed = start();
    panel().answer(std::nullopt);
    EXPECT_EQ(dismissed->value, cancelled);

    // Quitting with the save panel open has to close it and answer the request at once, without
    // settle.
    auto quitWhileOpen = start();
    app->cancelPdfExport();
    EXPECT_FALSE(panel().isOpen());
    EXPECT_EQ(quitWhileOpen->value, cancelled);

    // Cancel pressed in the progress panel while the pages render.
    std::string longText;
    // 1,410 lines fill many pages, so there are page starts at which a cancellation can be
    // noticed.
    for (int i = 0; i < 47 * 30; ++i)
        longText += "line\n";
    auto pressed = start(longText);
    app->pdfExport.hooks.beforeCommit = [&] {};
    panel().answer(target);
    auto& progress = *platform.scriptedPanels.progress.back();
    // Pressed before settle, while the job has its own queue. The panel changes at once, but the
    // request is answered only when the job has ended.
    progress.pressCancel();
    EXPECT_FALSE(progress.cancelEnabled);
    EXPECT_EQ(progress.details.back(), "Cancelling…");
    settle();
    EXPECT_EQ(pressed->value, cancelled);
    EXPECT_EQ(progress.details.back(), "Cancelling…"); // later progress leaves it
    EXPECT_TRUE(progress.closed);

    // The owner window closes while the export runs.
    auto closing = start(longText);
    panel().answer(target);
    // Closing the owner's window takes the same path as a cancel: the page gets the cancellation,
    // not an error.
    app->windowShouldClose(*editor->window);
    settle();
    EXPECT_EQ(closing->value, cancelled);
    // Checked after all four cancellations, two of which had already chosen a target: neither a
    // PDF nor a temporary folder remains.
    EXPECT_TRUE(listing().empty());
    EXPECT_EQ(closing->calls, 1);
}

} // namespace
} // namespace gwpp
