#pragma once
// What the real-window tests share: a folder of their own, the application on GTK, its first
// editor window and web view, and a run of the main loop through steps with a deadline.

#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace gwpp::testing {

inline constexpr double gui_time_out_seconds = 90;

struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> then = nullptr;
};

class GuiFixture : public ::testing::Test {
protected:
    // A fresh folder of its own each time: a folder left by an earlier, killed run (or a
    // reused process id) must not get in the way.
    void makeRoot(const std::string& prefix) {
        std::string folder =
            (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr) << "no temporary folder";
        root = folder;
    }
    // Work still queued (saves answered from the shared workspace queue, replies, watcher
    // deliveries) runs while the objects it names exist: the App goes first, then what it left
    // queued, then the application.
    void TearDown() override {
        WorkspaceServices::queue().sync([] {});
        WorkspaceServices::historyQueue().sync([] {});
        drainMainLoop();
        app.reset();
        drainMainLoop();
        application.reset();
        if (!root.empty()) std::filesystem::remove_all(root);
    }

    static void drainMainLoop() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    EditorContext* editor() const { return app->editors.empty() ? nullptr : app->editors[0].get(); }
    WebKitWebView* view() const {
        return WEBKIT_WEB_VIEW(static_cast<gtk::GtkFileDropWebView&>(*editor()->web).widget());
    }

    // Called when the run ends, before the application is told to end (e.g. to answer a dialog
    // that still runs its own loop).
    virtual void endingRun() {}

    // Runs the application until every step was ready in turn; fails on the first that is
    // not ready in time. With `endsItself`, the application must then end its run on its own.
    void runSteps(std::vector<Step> steps, std::vector<std::string> arguments = {},
                  bool endsItself = false) {
        struct Run {
            GuiFixture* self;
            std::vector<Step> steps;
            std::size_t next = 0;
            gint64 deadline;
            bool endsItself;
            bool timedOut = false;
            bool finished = false;
        } run{this, std::move(steps), 0,
              g_get_monotonic_time() + gint64(gui_time_out_seconds * 1e6), endsItself};
        const guint source = g_timeout_add(
            20,
            +[](gpointer data) -> gboolean {
                auto* run = static_cast<Run*>(data);
                while (run->next < run->steps.size() && run->steps[run->next].ready()) {
                    if (run->steps[run->next].then) run->steps[run->next].then();
                    ++run->next;
                }
                const bool timedOut = g_get_monotonic_time() > run->deadline;
                const bool waiting = run->next < run->steps.size() || run->endsItself;
                if (waiting && !timedOut) return G_SOURCE_CONTINUE;
                run->timedOut = timedOut;
                run->finished = true;
                run->self->endingRun();
                run->self->application->terminate();
                return G_SOURCE_REMOVE;
            },
            &run);
        arguments.insert(arguments.begin(), "glyphwick++");
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        application->run(static_cast<int>(arguments.size()), argv.data());
        // A run that ended by itself leaves the poll behind; it must not outlive `run`.
        if (!run.finished) g_source_remove(source);
        ASSERT_EQ(run.next, run.steps.size()) << "not in time: " << run.steps[run.next].what;
        ASSERT_FALSE(run.endsItself && run.timedOut) << "the application did not end its run";
    }

    std::filesystem::path root;
    headless::MemoryDefaults defaults;
    std::unique_ptr<gtk::GtkPlatformApplication> application;
    std::shared_ptr<App> app;
};

} // namespace gwpp::testing
