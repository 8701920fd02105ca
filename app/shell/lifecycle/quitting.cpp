// Quitting: every page saves its session, hidden ones too, then the layout is saved through
// the session chain; only then does the application end without asking.

#include "shell/app.hpp"
#include "shell/lifecycle/page_flush.hpp"
#include "shell/menus/resource_icon.hpp"

#include <latch>

namespace gwpp {

bool App::shouldTerminate() {
    if (quitting) return false; // the quit under way gives the only answer
    if (editors.empty()) return true;
    quitting = true;
    cancelPdfExport();
    main.post([weak = weak_from_this()] {
        if (const auto app = weak.lock()) app->runQuitFlow();
    });
    return false;
}

void App::runQuitFlow() {
    std::weak_ptr<App> weak = weak_from_this();
    saveEverySession([weak](std::optional<std::string> error) {
        const auto app = weak.lock();
        if (!app) return;
        if (error) return app->quitFailed(*error);
        app->shutDownEditors();
        app->application.replyToTermination(true);
    });
}

// Every page is asked at once, but the answers are taken in window order: the first failure
// in that order ends the save with its sentence, as when the pages are asked one after
// another, and later answers are not looked at.
void App::saveEverySession(std::function<void(std::optional<std::string> error)> done) {
    struct Answers {
        // Per page: nothing until it answers, then its failure or none.
        std::vector<std::optional<std::optional<std::string>>> pages;
        std::size_t taken = 0;
        bool decided = false;
        std::function<void(std::optional<std::string>)> done;
    };
    const std::vector<std::shared_ptr<EditorContext>> pages = editors;
    auto answers = std::make_shared<Answers>();
    answers->pages.resize(pages.size());
    answers->done = std::move(done);
    std::weak_ptr<App> weak = weak_from_this();
    auto answered = [weak, answers](std::size_t page, std::optional<std::string> error) {
        answers->pages[page] = std::move(error);
        const auto app = weak.lock();
        if (!app || answers->decided) return;
        for (; answers->taken < answers->pages.size(); ++answers->taken) {
            const auto& answer = answers->pages[answers->taken];
            if (!answer) return;
            if (*answer) {
                answers->decided = true;
                return answers->done(**answer);
            }
        }
        answers->decided = true;
        app->saveLayout(std::move(answers->done));
    };
    for (std::size_t page = 0; page < pages.size(); ++page)
        flushPage(pages[page]->web, main, quit_flush_script, quit_flush_limit_seconds,
                  [answered, page](std::optional<std::string> error) {
                      answered(page, std::move(error));
                  });
    if (pages.empty()) saveLayout(std::move(answers->done));
}

void App::saveLayout(std::function<void(std::optional<std::string> error)> done) {
    std::weak_ptr<App> weak = weak_from_this();
    enqueueRecovery(
        [weak](session::Finish finish) {
            const auto app = weak.lock();
            if (!app) return finish(std::optional<nlohmann::json>());
            app->saveSession(nullptr, true, [finish](std::optional<std::string> error) {
                if (error) return finish(fail(*error));
                finish(std::optional<nlohmann::json>());
            });
        },
        [weak, done = std::move(done)](std::optional<nlohmann::json>,
                                       std::optional<std::string> error) {
            if (weak.lock()) done(std::move(error));
        });
}

void App::quitFailed(const std::string& error) {
    const std::string resources = application.resourcesFolder();
    platform::AlertContent alert{quit_alert_message,
                                 error,
                                 {"Keep Editing", "Quit"},
                                 0,
                                 {resourceIcon(resources, "rename"), resourceIcon(resources, "x")}};
    const bool quit = application.alerts().runModal(alert) == 1;
    if (quit) shutDownEditors();
    quitting = false;
    application.replyToTermination(quit);
}

void App::shutDownEditors() {
    folderTools.cancelAll();
    // The windows stop side by side, each on its watcher's queue: its processes, then its
    // watcher. All have stopped before going on.
    auto stopped = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(editors.size()));
    for (const auto& editor : editors) {
        CodingProcesses* processes = &editor->codingProcesses;
        FileWatch* watch = editor->fileWatch.get();
        watch->queue().async([processes, watch, stopped] {
            // Counted whatever happens, so that the quit never waits for ever.
            struct Counted {
                std::latch& latch;
                ~Counted() { latch.count_down(); }
            } counted{*stopped};
            processes->shutDown();
            watch->close();
        });
    }
    stopped->wait();
    stopSkyferryForQuit();
}

} // namespace gwpp
