#include "base/app_error.hpp"
#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "bridge/documents/document_actions.hpp"
#include "bridge/documents/revision_token.hpp"
#include "bridge/documents/text_parts.hpp"
#include "project/card_store_records.hpp"
#include "shell/app.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace gwpp {

using documents::DocumentEncoding;
using nlohmann::json;

namespace {

// What the save writes and where, once the encodings are settled.
struct SavePlan {
    std::string destination;
    std::string bytes;
    std::optional<DocumentEncoding> loadEncoding;
    bool overwrote = false;
};

// Links resolved as far as the path exists; the missing rest is kept as chosen.
std::string resolvedChosenPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) return buffer;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return path;
    if (::realpath(path.substr(0, slash).c_str(), buffer) == nullptr) return path;
    return std::string(buffer) + path.substr(slash);
}

std::optional<std::string> stringAt(const json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool listContains(const json& request, const char* key, const std::string& path) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_array()) return false;
    if (!std::all_of(found->begin(), found->end(), [](const json& v) { return v.is_string(); }))
        return false;
    return std::any_of(found->begin(), found->end(), [&](const json& v) {
        return base::pathFromPage(v.get_ref<const std::string&>()) == path;
    });
}

// Saving to the document's own file: the base text tells whether the disk copy changed.
Result<SavePlan> planForPath(const std::string& original, const std::string& text,
                             const std::string& path, std::optional<DocumentEncoding> requested,
                             std::optional<DocumentEncoding> load) {
    std::optional<std::string> disk;
    if (auto contents = base::readRegularFile(path)) disk = std::move(contents->bytes);

    DocumentEncoding compare = DocumentEncoding::utf8;
    if (load) {
        compare = *load;
    } else if (disk) {
        auto decoded = documents::decode(*disk, std::nullopt, std::nullopt);
        if (decoded && decoded->text == original) {
            compare = decoded->encoding; // the file keeps its encoding
            load = decoded->encoding;
        }
    }
    auto bytes = documents::encodeText(text, requested.value_or(compare));
    if (!bytes) return bytes.failure();
    auto baseBytes = documents::encodeText(original, compare);
    if (!baseBytes) return baseBytes.failure();
    return SavePlan{path, std::move(*bytes), load, disk && *disk != *baseBytes};
}

// Save As: encoded before the panel, so text that cannot be saved shows no panel.
Result<std::optional<SavePlan>> planForPanel(App& app, const json& request, const std::string& text,
                                             std::optional<DocumentEncoding> requested,
                                             std::optional<DocumentEncoding> load) {
    auto bytes =
        documents::encodeText(text, requested.value_or(load.value_or(DocumentEncoding::utf8)));
    if (!bytes) return bytes.failure();
    platform::SavePanelOptions panel;
    panel.suggestedName = stringAt(request, "name").value_or(untitled_file_name);
    const auto chosen = app.application.panels().runSave(panel);
    if (!chosen || chosen->empty()) return std::optional<SavePlan>{};
    std::string destination = resolvedChosenPath(*chosen);
    if (listContains(request, "openPaths", destination)) return fail(already_open_message);
    return std::optional<SavePlan>{SavePlan{std::move(destination), std::move(*bytes), load}};
}

} // namespace

bool serveSave(App& app, EditorContext& editor, const json& request, const PageReply& reply) {
    // A long text arrives in parts ahead of the request, which then names them.
    const auto text = documents::requestText(*app.textParts, request, "text");
    if (!text) {
        reply.error(file_write_unknown_message);
        return true;
    }
    auto requested = documents::fromRequest(request, "encoding");
    if (!requested) {
        reply.error(requested.error());
        return true;
    }
    auto original = documents::fromRequest(request, "originalEncoding");
    if (!original) {
        reply.error(original.error());
        return true;
    }
    const std::optional<DocumentEncoding> load = *original ? *original : *requested;

    // The page holds the path in its page form; the file is named by the bytes it stands for.
    const auto pagePath = stringAt(request, "path");
    const auto path = pagePath ? std::optional(base::pathFromPage(*pagePath)) : std::nullopt;
    SavePlan plan;
    if (path && !path->empty()) {
        const auto originalText = documents::requestText(*app.textParts, request, "original");
        auto planned = planForPath(originalText.value_or(""), *text, *path, *requested, load);
        if (!planned) {
            reply.error(planned.error());
            return true;
        }
        plan = std::move(*planned);
    } else {
        auto planned = planForPanel(app, request, *text, *requested, load);
        if (!planned) {
            reply.error(planned.error());
            return true;
        }
        if (!*planned) {
            reply.value(nullptr);
            return true;
        }
        plan = std::move(**planned);
    }

    const auto skip = request.find("skipHistory");
    const bool skipHistory = skip != request.end() && skip->is_boolean() && skip->get<bool>();
    const DocumentEncoding now =
        requested->value_or(plan.loadEncoding.value_or(DocumentEncoding::utf8));
    // Queued behind the window's project work, so the save keeps its order; the main loop goes
    // on and the reply comes from the queue.
    replyOnQueue(
        WorkspaceServices::queue(), reply,
        [history = editor.workspace.history(), request, plan = std::move(plan),
         text = std::string(*text), skipHistory, now, reply] {
            project::CardStoreRecords cards;
            WorkspaceServices::afterSave(*history, &cards, skipHistory, request, plan.destination,
                                         plan.loadEncoding, plan.bytes, text);
            json answer = {{"path", base::pathForPage(plan.destination)},
                           {"name", base::pathForPage(base::lastPathComponent(plan.destination))},
                           {"encoding", documents::wireName(now)}};
            if (auto revision = documents::currentRevision(plan.destination))
                answer["revision"] = *revision;
            if (plan.overwrote) answer["overwrote"] = true;
            reply.value(std::move(answer));
        });
    return true;
}

} // namespace gwpp
