/*
 * Turns a page's export request into a job and starts it behind a save panel. The request passes
 * three gates in order: its fields, an export already running, and the text size; each refusal is
 * sent as an error and still returns true, since the action was handled. The file name for the
 * panel is cut from the document's name in steps: last component, character limit, control
 * characters, then byte limit. The job carries the page's reply, so the answer comes when the
 * export calls it.
 */
#include "bridge/pdf_export_action.hpp"

#include "base/characters.hpp"
#include "base/page_path.hpp"
#include "bridge/documents/text_parts.hpp"
#include "shell/app.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace gwpp {

namespace {

// Cc and Cf, the characters a file name shows as nothing.
bool isControl(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Trailing slashes go first, so "a/b/" gives "b". The dot is sought only in the last component:
// "notes/plan.v2.md" gives "plan.v2", ".env" stays whole because its dot is at 0, and "/" gives an
// empty text.
std::string withoutExtension(std::string_view name) {
    while (name.size() > 1 && name.back() == '/')
        name.remove_suffix(1);
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    return std::string(name);
}

// Runs of control characters become one space; none at either end.
std::string joinedAtControls(std::string_view text) {
    std::string joined;
    bool gap = false;
    for (int32_t at = 0; at < static_cast<int32_t>(text.size());) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
        // U8_NEXT moves the index past the character and sets c below zero for ill-formed bytes;
        // those are copied as they stand.
        if (c >= 0 && isControl(c)) {
            // Controls before the first kept character leave no gap, and a gap still open at the
            // end is never written.
            gap = !joined.empty();
            continue;
        }
        if (gap) joined.push_back(' ');
        gap = false;
        joined.append(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return joined;
}

} // namespace

std::string suggestedPdfName(std::string_view name, bool selection) {
    std::string base =
        joinedAtControls(base::firstCharacters(withoutExtension(name), suggested_name_characters));
    // The character limit alone does not bound the bytes: 120 characters of three bytes make 360.
    // Whole characters are dropped from the end until the last one kept ends below 221, here 73
    // characters or 219 bytes, so no character is split.
    if (base.size() >= suggested_name_bytes) {
        const auto ends = base::characterEnds(base);
        std::size_t keep = ends.size();
        while (keep > 0 && ends[keep - 1] >= suggested_name_bytes)
            --keep;
        base.resize(keep == 0 ? 0 : ends[keep - 1]);
    }
    // The fallback comes after all the cutting, because a name of only slashes or control
    // characters is empty only now.
    if (base.empty()) base = "Untitled";
    return base + (selection ? "-selection.pdf" : ".pdf");
}

bool serveExportPdf(App& app, EditorContext& editor, const nlohmann::json& request,
                    const PageReply& reply) {
    auto text = documents::requestText(*app.textParts, request, "text");
    const auto name = request.find("name");
    const auto scope = request.find("scope");
    if (!text || name == request.end() || !name->is_string() || scope == request.end() ||
        !scope->is_string() || (*scope != "selection" && *scope != "document"))
        return reply.error(export_request_message), true;
    if (app.pdfExport.isActive())
        return reply.error(std::string(pdf_export::export_running_message)), true;
    if (text->size() > pdf_export::max_text_bytes)
        return reply.error(std::string(textOf(pdf_export::ExportError::tooLarge))), true;

    pdf_export::ExportRequest job;
    job.text = std::move(*text);
    job.name = name->get<std::string>();
    job.selection = *scope == "selection";
    // The source path is optional: a missing one or one of another type is ignored, and the panel
    // then gets no folder.
    const auto source = request.find("sourcePath");
    if (source != request.end() && source->is_string()) job.sourcePath = source->get<std::string>();
    job.owner = editor.window;
    // The lambda holds its own copy of the reply, which shares the used flag, so the page is
    // answered once however late the export ends.
    job.reply = [reply](std::optional<nlohmann::json> value, std::optional<std::string> error) {
        reply(std::move(value), std::move(error));
    };

    platform::SavePanelOptions options;
    options.title = job.selection ? "Export Selection as PDF" : "Export Document as PDF";
    options.acceptLabel = "Export";
    options.filters = {{"PDF", {"application/pdf"}, {"*.pdf"}}};
    options.suggestedName = suggestedPdfName(job.name, job.selection);
    if (!job.sourcePath.empty()) {
        const std::string path = base::pathFromPage(job.sourcePath);
        const auto slash = path.rfind('/');
        // A file directly under the root has its slash at 0, where the cut would leave an empty
        // folder.
        if (slash != std::string::npos) options.folder = slash == 0 ? "/" : path.substr(0, slash);
    }
    // The job is moved away here, so the options that read its name, scope and source path must be
    // complete before.
    app.pdfExport.begin(std::move(job), app.application.panels(), options);
    return true;
}

} // namespace gwpp
