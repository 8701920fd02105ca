#include "base/app_error.hpp"
#include "base/digest.hpp"
#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/large_buffer.hpp"
#include "base/page_path.hpp"
#include "bridge/documents/document_actions.hpp"
#include "bridge/documents/revision_token.hpp"
#include "bridge/documents/text_parts.hpp"
#include "project/card_store_records.hpp"
#include "shell/app.hpp"
#include "shell/session/text_edit.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace gwpp {

using documents::DocumentEncoding;
using documents::TextParts;
using nlohmann::json;

namespace {

// What the save writes and where, once the encodings are settled.
struct SavePlan {
    std::string destination;
    // None: the text is its own bytes.
    std::optional<std::string> bytes;
    std::optional<DocumentEncoding> loadEncoding;
    bool overwrote = false;
    // The destination's bytes as read for the plan, kept for the history.
    std::optional<std::string> disk;
    // Or the destination as the page loaded it, open, to be read for the history after the
    // write: the replacing rename leaves the old file to this handle.
    base::FileHandle unread;
};

// The bytes a text is saved as, none when they are the text itself: a long text is not copied
// for the write.
Result<std::optional<std::string>> savedBytes(const std::string& text, DocumentEncoding encoding) {
    if (documents::savedAsItself(text, encoding)) return std::optional<std::string>();
    auto bytes = documents::encodeText(text, encoding);
    if (!bytes) return bytes.failure();
    return std::optional<std::string>(std::move(*bytes));
}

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

// What the page's text was loaded from: the text itself, or the digest of the file's bytes
// then (a long document need not cross the bridge twice).
struct BaseCopy {
    std::string text;
    std::optional<std::string> digest;
    // The revision of the file the digest was taken of.
    std::optional<std::string> revision;
};

BaseCopy baseCopy(TextParts& parts, const json& request) {
    if (auto digest = stringAt(request, "originalDigest"))
        return {"", std::move(digest), stringAt(request, "originalRevision")};
    return {documents::requestText(parts, request, "original").value_or(""), std::nullopt,
            std::nullopt};
}

// The destination open, when it is still the file of that revision.
std::optional<base::FileHandle> unchangedFile(const std::string& path,
                                              const std::string& revision) {
    auto handle = base::openForReading(path);
    if (!handle) return std::nullopt;
    struct stat status {};
    if (::fstat(handle->fd(), &status) != 0 || documents::revisionToken(status) != revision)
        return std::nullopt;
    return std::move(*handle);
}

// Saving to the document's own file: the base copy tells whether the disk copy changed.
Result<SavePlan> planForPath(const BaseCopy& base, const std::string& text, const std::string& path,
                             std::optional<DocumentEncoding> requested,
                             std::optional<DocumentEncoding> load) {
    // Unchanged since the page loaded it: not read before the write.
    if (base.digest && base.revision && load)
        if (auto unread = unchangedFile(path, *base.revision)) {
            auto bytes = savedBytes(text, requested.value_or(*load));
            if (!bytes) return bytes.failure();
            return SavePlan{path, std::move(*bytes), load, false, std::nullopt, std::move(*unread)};
        }
    std::optional<std::string> disk;
    if (auto contents = base::readRegularFile(path)) disk = std::move(contents->bytes);

    if (base.digest) {
        const bool same =
            disk && base::hexDigestOf(base::DigestKind::sha256, *disk) == *base.digest;
        DocumentEncoding compare = load.value_or(DocumentEncoding::utf8);
        if (!load && same)
            if (auto decoded = documents::decode(*disk, std::nullopt, std::nullopt))
                compare = *(load = decoded->encoding); // the file keeps its encoding
        auto bytes = savedBytes(text, requested.value_or(compare));
        if (!bytes) return bytes.failure();
        const bool overwrote = disk && !same;
        return SavePlan{path,      std::move(*bytes), load,
                        overwrote, std::move(disk),   base::FileHandle()};
    }

    const std::string& original = base.text;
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
    auto bytes = savedBytes(text, requested.value_or(compare));
    if (!bytes) return bytes.failure();
    auto baseBytes = documents::encodeText(original, compare);
    if (!baseBytes) return baseBytes.failure();
    const bool overwrote = disk && *disk != *baseBytes;
    return SavePlan{path, std::move(*bytes), load, overwrote, std::move(disk), base::FileHandle()};
}

// Save As: encoded before the panel, so text that cannot be saved shows no panel.
Result<std::optional<SavePlan>> planForPanel(App& app, const json& request, const std::string& text,
                                             std::optional<DocumentEncoding> requested,
                                             std::optional<DocumentEncoding> load) {
    auto bytes = savedBytes(text, requested.value_or(load.value_or(DocumentEncoding::utf8)));
    if (!bytes) return bytes.failure();
    platform::SavePanelOptions panel;
    panel.suggestedName = stringAt(request, "name").value_or(untitled_file_name);
    const auto chosen = app.application.panels().runSave(panel);
    if (!chosen || chosen->empty()) return std::optional<SavePlan>{};
    std::string destination = resolvedChosenPath(*chosen);
    if (listContains(request, "openPaths", destination)) return fail(already_open_message);
    return std::optional<SavePlan>{SavePlan{std::move(destination), std::move(*bytes), load, false,
                                            std::nullopt, base::FileHandle()}};
}

// The digest of long bytes is taken on a thread of its own while the write waits on the disk.
std::string digestBesideWrite(std::string_view bytes, const std::function<void()>& write) {
    constexpr std::size_t worth_a_thread = 4u << 20;
    if (bytes.size() < worth_a_thread) {
        write();
        return base::hexDigestOf(base::DigestKind::sha256, bytes);
    }
    std::string digest;
    {
        // Joined on the way out, also when the write throws.
        std::jthread digesting(
            [&] { digest = base::hexDigestOf(base::DigestKind::sha256, bytes); });
        write();
    }
    return digest;
}

// On the workspace queue: the write, after any project work the window queued before it. The
// answer goes as soon as the bytes are written; the history's snapshots follow it on its own
// queue, so the next workspace task does not wait for them.
void finishSave(const std::shared_ptr<project::LocalHistory>& history, SavePlan plan,
                std::optional<DocumentEncoding> requested, bool skipHistory, const json& request,
                std::string text, project::SavesFirst::Hold& hold, const PageReply& reply) {
    project::CardStoreRecords cards;
    const std::string_view bytes = plan.bytes ? std::string_view(*plan.bytes) : text;
    WorkspaceServices::SaveSnapshots snapshots;
    const std::string digest = digestBesideWrite(bytes, [&] {
        snapshots = WorkspaceServices::afterSave(*history, &cards, skipHistory, request,
                                                 plan.destination, plan.loadEncoding, bytes, text,
                                                 std::move(plan.disk), std::move(plan.unread));
    });
    hold.release();
    const DocumentEncoding now =
        requested.value_or(plan.loadEncoding.value_or(DocumentEncoding::utf8));
    json answer = {{"path", base::pathForPage(plan.destination)},
                   {"name", base::pathForPage(base::lastPathComponent(plan.destination))},
                   {"encoding", documents::wireName(now)},
                   {"digest", digest}};
    if (auto revision = documents::currentRevision(plan.destination))
        answer["revision"] = *revision;
    if (plan.overwrote) answer["overwrote"] = true;
    reply.value(std::move(answer));
    WorkspaceServices::historyQueue().async(
        [history,
         snapshots = std::make_shared<WorkspaceServices::SaveSnapshots>(std::move(snapshots)),
         text = std::move(text)] {
            WorkspaceServices::recordSnapshots(*history, *snapshots, text);
        });
}

// What a save writes: the request's text, or the window session's text of a document that an
// edit then turns into it (a long document the session holds need not cross again).
struct SaveText {
    std::string text;
    std::optional<json> edit;
};

// The edit of the session's text the page sent for the session version held now: while one of
// its session saves is on its way, the page cannot know whether it has been taken yet.
const json* editOfHeldVersion(const EditorContext& editor, const json& request) {
    const auto edits = request.find("textEdits");
    if (!editor.sessionVersion() || edits == request.end() || !edits->is_object()) return nullptr;
    const auto edit = edits->find(*editor.sessionVersion());
    return edit != edits->end() ? &*edit : nullptr;
}

Result<SaveText> saveText(App& app, const EditorContext& editor, const json& request) {
    if (const auto id = stringAt(request, "sessionDocument")) {
        const json* stored = session::storedText(editor.session(), *id);
        const json* edit = editOfHeldVersion(editor, request);
        if (!stored || !edit) return fail(session_text_unknown_message);
        // The one copy of a long text, made quickly: the window waits for it.
        return SaveText{base::largeCopy(stored->get_ref<const std::string&>()), *edit};
    }
    // A long text arrives in parts ahead of the request, which then names them.
    auto text = documents::requestText(*app.textParts, request, "text");
    if (!text) return fail(file_write_unknown_message);
    return SaveText{std::move(*text), std::nullopt};
}

// Throws AppError(session_text_unknown_message) for an edit that does not fit.
void applyEdit(SaveText& text) {
    if (!text.edit) return;
    try {
        text.text = session::editedText(std::move(text.text), *text.edit);
    } catch (const AppError&) {
        throw AppError(session_text_unknown_message);
    }
    text.edit.reset();
}

// Shared, as queued work must be copyable; released after the write, or with the task.
std::shared_ptr<project::SavesFirst::Hold> heldForSave(const EditorContext& editor) {
    return std::make_shared<project::SavesFirst::Hold>(
        editor.workspace.history()->savesFirst().hold());
}

} // namespace

bool serveSave(App& app, EditorContext& editor, const json& request, const PageReply& reply) {
    // From before the copy of the text: a snapshot about to be written waits for this save.
    auto hold = heldForSave(editor);
    auto text = saveText(app, editor, request);
    if (!text) {
        reply.error(text.error());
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
    const auto skip = request.find("skipHistory");
    const bool skipHistory = skip != request.end() && skip->is_boolean() && skip->get<bool>();

    // The page holds the path in its page form; the file is named by the bytes it stands for.
    const auto pagePath = stringAt(request, "path");
    const auto path = pagePath ? std::optional(base::pathFromPage(*pagePath)) : std::nullopt;
    if (path && !path->empty()) {
        // Reading, comparing, encoding and writing a long document take a while: none of it
        // holds the window.
        replyOnQueue(WorkspaceServices::queue(), reply,
                     [history = editor.workspace.history(), hold,
                      base = baseCopy(*app.textParts, request), text = std::move(*text),
                      path = *path, requested = *requested, load, skipHistory, request,
                      reply]() mutable {
                         applyEdit(text);
                         auto planned = planForPath(base, text.text, path, requested, load);
                         if (!planned) return reply.error(planned.error());
                         finishSave(history, std::move(*planned), requested, skipHistory, request,
                                    std::move(text.text), *hold, reply);
                     });
        return true;
    }
    hold.reset(); // not while the panel is up
    try {
        applyEdit(*text);
    } catch (const AppError& error) {
        reply.error(error.what());
        return true;
    }
    auto planned = planForPanel(app, request, text->text, *requested, load);
    if (!planned) {
        reply.error(planned.error());
        return true;
    }
    if (!*planned) {
        reply.value(nullptr);
        return true;
    }
    replyOnQueue(WorkspaceServices::queue(), reply,
                 [history = editor.workspace.history(), hold = heldForSave(editor),
                  plan = std::make_shared<SavePlan>(std::move(**planned)),
                  text = std::move(text->text), requested = *requested, skipHistory, request,
                  reply]() mutable {
                     finishSave(history, std::move(*plan), requested, skipHistory, request,
                                std::move(text), *hold, reply);
                 });
    return true;
}

} // namespace gwpp
