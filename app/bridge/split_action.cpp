/*
 * Splits a document into files of a given number of lines without holding up the main thread. The
 * request is checked and the folder chosen first, then a job with everything the writer needs goes
 * to the split queue. Progress returns to the page through the main queue, while the final count
 * and folder, or the error, go out through the reply. The task holds the window only weakly, so a
 * long split does not keep a closed one alive.
 */
#include "bridge/split_action.hpp"

#include "base/page_path.hpp"
#include "bridge/documents/text_parts.hpp"
#include "shell/app.hpp"
#include "tools/split_file/split_writer.hpp"

#include <cmath>
#include <limits>
#include <memory>

namespace gwpp {

namespace {

std::string progressScript(std::size_t written, std::size_t total) {
    return "window.dispatchEvent(new CustomEvent('split-progress', {detail: {written: " +
           std::to_string(written) + ", total: " + std::to_string(total) + "}}))";
}

} // namespace

std::optional<std::uint64_t> linesPerPartOf(const nlohmann::json& value) {
    // Unsigned is tested before integer because is_number_integer is also true for unsigned
    // values, and those above the signed range would not survive the signed read.
    if (value.is_number_unsigned()) {
        const auto lines = value.get<std::uint64_t>();
        return lines >= 1 ? std::optional(lines) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto lines = value.get<std::int64_t>();
        return lines >= 1 ? std::optional(static_cast<std::uint64_t>(lines)) : std::nullopt;
    }
    if (!value.is_number_float()) return std::nullopt;
    const double lines = value.get<double>();
    // A whole 200.0 passes, while 2.5 and 0.0 give none.
    if (!std::isfinite(lines) || lines < 1 || std::floor(lines) != lines) return std::nullopt;
    // As a double this constant rounds to 2 to the power of 64, one past the largest 64-bit value.
    // Casting a number that large would be undefined, so 1e30 becomes the maximum instead.
    if (lines >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(lines);
}

bool serveSplitLargeFile(App& app, EditorContext& editor, const nlohmann::json& request,
                         const PageReply& reply) {
    const auto text = documents::requestText(*app.textParts, request, "text");
    const auto name = request.find("name");
    const auto lines = linesPerPartOf(request.value("linesPerPart", nlohmann::json()));
    if (name == request.end() || !name->is_string() || !text || text->empty() || !lines)
        return reply.error(split_request_message), true;
    const auto encoding = documents::fromRequest(request, "encoding");
    if (!encoding) return reply.error(encoding.error()), true;

    platform::OpenPanelOptions options;
    options.title = split_panel_title;
    options.acceptLabel = split_panel_accept;
    options.folders = true;
    const auto chosen = app.application.panels().runOpen(options);
    // Choosing no folder is answered with null, not with an error.
    if (!chosen || chosen->empty()) return reply.value(nullptr), true;

    auto job = std::make_shared<split_file::SplitRequest>();
    // The text is held by a shared pointer that the task captures, so it lives until the task is
    // done although this function returns at once.
    auto owned = std::make_shared<std::string>(std::move(*text));
    job->name = name->get<std::string>();
    job->text = *owned;
    job->linesPerPart = *lines;
    job->encoding = encoding->value_or(documents::DocumentEncoding::utf8);
    job->destination = chosen->front();
    std::weak_ptr<EditorContext> page = app.shared(editor);
    platform::MainQueue& main = app.main;
    app.splitQueue.async([job, owned, page, &main, reply] {
        auto last = std::chrono::steady_clock::now();
        split_file::SplitHooks hooks;
        hooks.progress = [&](std::size_t written, std::size_t total) {
            const auto now = std::chrono::steady_clock::now();
            // Drops a report that comes less than 200 ms after the last one sent. As the clock
            // starts with the task, a split that ends sooner sends no progress at all.
            if (now - last < split_progress_interval) return;
            last = now;
            // The script is built on the split queue, but the window is looked up and used on the
            // main queue, where it may be gone by then.
            main.post([page, script = progressScript(written, total)] {
                if (const auto editor = page.lock()) editor->web->evaluateScript(script);
            });
        };
        auto outcome = split_file::writeSplitParts(*job, hooks);
        if (!outcome) return reply.error(outcome.error());
        reply.value({{"count", outcome->count}, {"folder", base::pathForPage(outcome->folder)}});
    });
    return true;
}

} // namespace gwpp
