// Render health probes: a small snapshot of each visible page now and then; a page that shows
// a flat picture, or gives none, twice in a row is recovered.

#include "shell/app.hpp"
#include "shell/lifecycle/render_snapshot.hpp"

namespace gwpp {

// A hidden or minimised window may have nothing drawn, so a blank picture of it would prove
// nothing.
static bool showsPage(const platform::Window& window) {
    return window.isVisible() && !window.isMiniaturized();
}

void App::healthTimerTick() {
    if (quitting || application.hasModalWindow()) return;
    // Goes through a copy of the list, which keeps the loop valid and the editors alive should a
    // probe change the list.
    for (const auto& editor : std::vector(editors))
        probeRenderHealth(*editor);
}

void App::probeRenderHealth(EditorContext& editor) {
    if (quitting || application.hasModalWindow() || !shared(editor)) return;
    if (editor.recovering || !editor.pageReady || !showsPage(*editor.window)) return;
    // One probe at a time for each editor: the number stays set until the snapshot is inspected or
    // the time-out fires.
    if (editor.healthProbeID) return;
    // Each probe gets a new number, so a late answer to an old one cannot be taken for the answer
    // to the current one.
    const std::uint64_t probe = ++lastProbeID;
    editor.healthProbeID = probe;
    if (editor.healthProbeTimeout) main.cancel(*editor.healthProbeTimeout);
    editor.healthProbeTimeout =
        later(render_probe_timeout_seconds, editor,
              [probe](App& app, EditorContext& target) { app.renderProbeTimedOut(target, probe); });
    std::weak_ptr<App> weakApp = weak_from_this();
    std::weak_ptr<EditorContext> weakEditor = shared(editor);
    editor.web->takeSnapshot(render_snapshot_width, [weakApp, weakEditor, probe](
                                                        std::optional<platform::RgbaImage> image,
                                                        std::optional<std::string> error) {
        const auto app = weakApp.lock();
        if (!app) return;
        // The picture is judged in a later turn of the main queue, not inside the web view's
        // callback, and both objects are looked up again as they may be gone by then.
        app->main.post(
            [weakApp, weakEditor, probe, image = std::move(image), error = std::move(error)] {
                const auto app = weakApp.lock();
                const auto target = weakEditor.lock();
                if (app && target) app->inspectRenderSnapshot(*target, probe, image, error);
            });
    });
}

void App::renderProbeTimedOut(EditorContext& editor, std::uint64_t probe) {
    if (editor.healthProbeID != probe) return;
    // Clearing the number makes a snapshot that still arrives fail its comparison, so one probe is
    // not counted as two failures.
    editor.healthProbeID.reset();
    editor.healthProbeTimeout.reset();
    noteHealthFailure(editor, "render snapshot timed out");
}

void App::inspectRenderSnapshot(EditorContext& editor, std::uint64_t probe,
                                const std::optional<platform::RgbaImage>& image,
                                const std::optional<std::string>& error) {
    if (editor.healthProbeID != probe) return; // late: the time-out counted already
    if (editor.healthProbeTimeout) main.cancel(*editor.healthProbeTimeout);
    editor.healthProbeTimeout.reset();
    editor.healthProbeID.reset();
    if (error) return noteHealthFailure(editor, "render snapshot failed: " + *error);
    if (!image || !looksRendered(*image)) return noteHealthFailure(editor, "render snapshot blank");
    // One good picture clears both counts: failures must follow each other to matter, and later
    // trouble starts with fresh recovery attempts.
    editor.healthFailures = 0;
    editor.recoveryAttempts = 0;
}

void App::noteHealthFailure(EditorContext& editor, const std::string& reason) {
    // A window that cannot be judged now does not carry failures over.
    if (quitting || application.hasModalWindow() || !shared(editor) || editor.recovering ||
        !showsPage(*editor.window)) {
        editor.healthFailures = 0;
        return;
    }
    ++editor.healthFailures;
    logRenderRecovery("health failure " + std::to_string(editor.healthFailures) + ": " + reason);
    // With a limit of two, the first failure raises the count to 1 and schedules another probe; a
    // second raises it to 2 and starts the recovery, with no further probe scheduled here.
    if (editor.healthFailures >= render_failures_to_recover) return recoverWindow(editor, reason);
    later(render_reprobe_seconds, editor,
          [](App& app, EditorContext& target) { app.probeRenderHealth(target); });
}

} // namespace gwpp
