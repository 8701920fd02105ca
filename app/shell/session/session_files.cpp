/*
 * Builds, writes and reads back the saved session, kept as two files in one folder: the store with
 * all content, and a layout file whose documents leave content out. Both carry a generation, and
 * at launch the layout is laid over the store when the generations agree, with missing content
 * filled in from the stored document of the same id. The same merge completes the page's partial
 * updates. The merge helpers throw AppError on broken input; the launch reader answers with what
 * it could read and a message instead.
 */
#include "shell/session/session_files.hpp"

#include "base/app_error.hpp"
#include "base/file_reading.hpp"
#include "base/private_file.hpp"
#include "bridge/documents/json_reader.hpp"
#include "bridge/documents/json_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <sys/stat.h>

namespace gwpp::session {

static constexpr const char* save_failed_prefix = "The session could not be saved: ";
static constexpr const char* unreadable_session_message =
    "The saved session could not be read completely, so the editor opened what it could.";
static constexpr const char* unreadable_suffix = ".unreadable-";

[[noreturn]] static void corrupt() {
    throw AppError(corrupt_session_message);
}

static bool isArrayOfObjects(const json& value) {
    // An empty array passes, so a session with no open documents is a valid one.
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_object()) return false;
    return true;
}

// The "docs" of a session when it is an array of objects.
static const json* docsOf(const json& session) {
    if (!session.is_object()) return nullptr;
    const auto docs = session.find("docs");
    return docs != session.end() && isArrayOfObjects(*docs) ? &*docs : nullptr;
}

static std::optional<std::string> stringAt(const json& object, const char* key) {
    // A wrong type gives the same answer as a missing key, so callers treat an id of 7 like no id.
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "session.json" gives ".", "/session.json" gives "/" and "/a/session.json" gives "/a".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string layoutPathFor(const std::string& store) {
    return folderOf(store) + "/" + layout_file_name;
}

static json fullFormSession(json session) {
    // An unchanged document would be stored with its text twice. The flag stands in for the second
    // copy, and expandOriginalText puts it back on reading. A session without usable documents
    // passes through unchanged.
    if (!docsOf(session)) return session;
    for (auto& doc : session["docs"]) {
        const auto text = doc.find("text");
        const auto original = doc.find("original");
        if (text != doc.end() && original != doc.end() && text->is_string() &&
            original->is_string() && *text == *original) {
            doc.erase("original");
            doc["originalSameAsText"] = true;
        }
        const auto cards = doc.find("imageCards");
        // In the full file a missing list means no cards, so an empty one need not be stored.
        if (cards != doc.end() && cards->is_array() && cards->empty()) doc.erase("imageCards");
    }
    return session;
}

static json layoutFormSession(json session) {
    if (!docsOf(session)) return session;
    // What remains, the id above all, is enough for mergeSessionDocs to find the content again in
    // the store.
    for (auto& doc : session["docs"])
        for (const char* key : content_keys)
            doc.erase(key);
    return session;
}

std::string storedSessionText(json session, bool layout) {
    session = layout ? layoutFormSession(std::move(session)) : fullFormSession(std::move(session));
    auto text = documents::jsonText(session);
    if (!text) throw AppError(text.error());
    return std::move(*text);
}

static std::string quoted(const std::string& string) {
    // The JSON writer does the escaping, so a quote or backslash in an id cannot break the text
    // assembled by hand.
    auto text = documents::jsonText(json(string));
    if (!text) throw AppError(text.error());
    return std::move(*text);
}

std::string sessionFileText(const std::string& generation, const std::string& activeWindow,
                            const std::vector<StoredWindow>& windows) {
    // The keys in the order the JSON writer puts them: sorted.
    std::size_t size = 64;
    // The fixed text around one window comes to at most 37 characters, so 48 covers it unless an
    // id needs much escaping. Too small a guess costs a reallocation and nothing else.
    for (const auto& window : windows)
        size += window.id.size() + window.session->size() + 48;
    std::string text;
    text.reserve(size);
    text += R"({"activeWindow":)" + quoted(activeWindow) + R"(,"generation":)" +
            quoted(generation) + R"(,"windows":[)";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i > 0) text += ',';
        text += R"({"id":)" + quoted(windows[i].id) + R"(,"session":)";
        // Goes in exactly as it is, so it must already be valid JSON. This spares parsing and
        // writing out again sessions that can be megabytes long.
        text += *windows[i].session;
        text += windows[i].visible ? R"(,"visible":true})" : R"(,"visible":false})";
    }
    text += "]}";
    return text;
}

void writeSessionText(bool layout, const std::string& text, const std::string& store) {
    // The folder has to exist before either file can be written. The chmod calls narrow the rights
    // of a folder or file that may have been there before with wider ones.
    const auto folder = folderOf(store);
    if (!base::makePrivateFolder(folder))
        throw AppError(save_failed_prefix + std::string(std::strerror(errno)) + ".");
    ::chmod(folder.c_str(), 0700);
    const auto target = layout ? layoutPathFor(store) : store;
    if (const auto failed = base::writePrivateFile(target, text); !failed.empty())
        throw AppError(failed);
    ::chmod(target.c_str(), 0600);
}

void writeSession(bool layout, const std::string& generation, const std::string& activeWindow,
                  const json& windows, const std::string& store) {
    // A window without "visible" counts as visible, while one without "id" or "session" makes `at`
    // throw before anything is written.
    std::vector<StoredWindow> stored;
    for (const auto& window : windows)
        stored.push_back(
            {window.at("id").get<std::string>(),
             std::make_shared<const std::string>(storedSessionText(window.at("session"), layout)),
             window.value("visible", true)});
    writeSessionText(layout, sessionFileText(generation, activeWindow, stored), store);
}

json expandOriginalText(json session) {
    if (!docsOf(session)) return session;
    for (auto& doc : session["docs"]) {
        const auto same = doc.find("originalSameAsText");
        // A flag that is not true is left in place. A true one is removed, and the text is copied
        // unless the entry also carries its own original, which then wins.
        if (same == doc.end() || !same->is_boolean() || !same->get<bool>()) continue;
        doc.erase("originalSameAsText");
        const auto text = doc.find("text");
        if (!doc.contains("original") && text != doc.end() && text->is_string())
            doc["original"] = *text;
    }
    return session;
}

// Content the entry left out comes from its stored entry, which serves one entry only.
static json expandSessionDocs(json entry, std::set<std::string>& seen,
                              const std::map<std::string, json*>& storedById) {
    const auto id = stringAt(entry, "id");
    // The id must be present, not empty and not seen before. A second entry with the same id would
    // find the stored content already moved out by the first.
    if (!id || id->empty() || !seen.insert(*id).second) corrupt();
    const auto storedAt = storedById.find(*id);
    json* stored = storedAt != storedById.end() ? storedAt->second : nullptr;
    // Moves instead of copying, from the entry first and from the stored one otherwise. A key
    // taken from the entry stays behind with an emptied value, so it has to be assigned again
    // below. Null means neither side had it, which the string checks refuse.
    const auto take = [&](const char* key) -> json {
        if (const auto own = entry.find(key); own != entry.end()) return std::move(*own);
        if (stored)
            if (const auto kept = stored->find(key); kept != stored->end()) return std::move(*kept);
        return json();
    };
    // Noted before the text is filled in; after that each entry would seem to have sent its own.
    const bool ownText = entry.contains("text");
    json text = take("text");
    if (!text.is_string()) corrupt();
    const auto same = entry.find("originalSameAsText");
    // The flag refers to the text just settled, whether the entry sent it or the store supplied
    // it.
    if (same != entry.end() && same->is_boolean() && same->get<bool>()) {
        entry["original"] = text;
        entry.erase("originalSameAsText");
    } else {
        json original = take("original");
        if (!original.is_string()) corrupt();
        entry["original"] = std::move(original);
    }
    entry["text"] = std::move(text);
    // There are three cases: cards that were sent are kept, an empty list says they were removed
    // and must not bring back the stored ones, and a missing key takes the stored ones over.
    if (const auto cards = entry.find("imageCards"); cards != entry.end()) {
        if (cards->is_array() && cards->empty()) entry.erase(cards);
    } else if (stored && stored->contains("imageCards")) {
        entry["imageCards"] = std::move((*stored)["imageCards"]);
    }
    // The sealed cards of a locked document are content like its text: an entry that left its
    // text out left them out too.
    if (!ownText && !entry.contains("sealedImageCards") && stored &&
        stored->contains("sealedImageCards"))
        entry["sealedImageCards"] = std::move((*stored)["sealedImageCards"]);
    return entry;
}

// The result has the documents of `partial` in their order; a stored document it does not name is
// gone, which is how closing a tab takes effect. The map points into `stored`, so its list must
// not grow or shrink during the loop. If two stored documents share an id, the later one serves.
json mergeSessionDocs(json partial, json stored) {
    std::map<std::string, json*> storedById;
    if (docsOf(stored))
        for (auto& doc : stored["docs"])
            if (const auto id = stringAt(doc, "id")) storedById[*id] = &doc;
    json completed = json::array();
    std::set<std::string> seen;
    if (docsOf(partial))
        for (auto& doc : partial["docs"])
            completed.push_back(expandSessionDocs(std::move(doc), seen, storedById));
    // Anything but an object is refused. An object without a usable "docs" passes and ends with an
    // empty list.
    if (!partial.is_object()) corrupt();
    partial["docs"] = std::move(completed);
    return partial;
}

json mergeLayoutWindow(json layoutWindow, const json& sessionsById) {
    const auto id = stringAt(layoutWindow, "id");
    // A layout window the store does not know has no content to draw on, so it is refused. The
    // stored session is handed to the merge as a copy, because the merge moves content out of what
    // it is given.
    if (!id || !sessionsById.contains(*id)) corrupt();
    const auto session = layoutWindow.find("session");
    if (session == layoutWindow.end() || !session->is_object()) corrupt();
    *session = mergeSessionDocs(std::move(*session), sessionsById[*id]);
    return layoutWindow;
}

json parseSessionText(const json& value) {
    if (!value.is_string()) corrupt();
    auto parsed = documents::parseJsonText(value.get_ref<const std::string&>());
    // An empty "docs" passes, but a missing one does not: this is what keeps a malformed update
    // from being taken for a session with every tab closed.
    if (!parsed || !docsOf(*parsed)) corrupt();
    return std::move(*parsed);
}

static std::optional<std::string> tabId(const json& tab) {
    return stringAt(tab, "id");
}

static json withoutContent(const json& doc) {
    json copy = json::object();
    for (const auto& [key, value] : doc.items())
        if (std::ranges::none_of(content_keys, [&](const char* content) { return key == content; }))
            copy[key] = value;
    return copy;
}

// Adds the pending tabs behind the session's own documents and skips those whose id is already
// there. With documents A and B and tabs B and C the result is A, B, C with C active, since the
// last tab added becomes the active one.
json sessionDocuments(const json& session, const std::vector<json>& pendingTabs, bool withContent) {
    // One copy of the session, its documents taken out of it: sessions hold megabytes of text.
    json result = json::object();
    json docs = json::array();
    if (session.is_object()) {
        for (const auto& [key, value] : session.items())
            if (key != "docs") result[key] = value;
        if (const json* own = docsOf(session))
            for (const auto& doc : *own)
                docs.push_back(withContent ? doc : withoutContent(doc));
    }
    std::set<std::string> ids;
    for (const auto& doc : docs)
        if (const auto id = stringAt(doc, "id")) ids.insert(*id);
    const json* last = nullptr;
    for (const auto& tab : pendingTabs) {
        if (ids.contains(tabId(tab).value_or(""))) continue;
        docs.push_back(withContent ? tab : withoutContent(tab));
        last = &tab;
    }
    result["docs"] = std::move(docs);
    // Without an added tab, or when the last one has no id, the session's own "active" stays.
    if (last)
        if (const auto id = tabId(*last)) result["active"] = *id;
    return result;
}

std::vector<std::string> documentIds(const json& session) {
    std::vector<std::string> ids;
    if (const json* docs = docsOf(session))
        for (const auto& doc : *docs)
            if (const auto id = stringAt(doc, "id")) ids.push_back(*id);
    return ids;
}

static std::optional<json> readJSONObject(const std::string& path) {
    auto contents = base::readRegularFile(path);
    if (!contents) return std::nullopt;
    auto parsed = documents::parseJsonText(contents->bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// Renames the file beside itself with the time of the launch; answers the new name.
static std::optional<std::string> keepAside(const std::string& store) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // Uses UTC, so the name does not depend on the time zone.
    gmtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    // Tries the bare stamp and then "-1" to "-99". The check matters because rename would silently
    // replace a file kept aside within the same second.
    for (int n = 0; n < 100; ++n) {
        std::string aside = store + unreadable_suffix + stamp;
        if (n > 0) aside += "-" + std::to_string(n);
        struct stat existing {};
        // lstat also sees a link that points nowhere, which stat would report as a free name.
        if (::lstat(aside.c_str(), &existing) == 0) continue;
        if (::rename(store.c_str(), aside.c_str()) != 0) return std::nullopt;
        // Just the file name, as the message shown to the user puts it between quotes.
        return aside.substr(folderOf(aside).size() + 1);
    }
    return std::nullopt;
}

static std::string problemKeptAs(const std::optional<std::string>& aside) {
    std::string problem = unreadable_session_message;
    if (aside) problem += " The old session file was kept as “" + *aside + "”.";
    return problem;
}

// Window entries the launch would skip: without a string id or a session object.
static bool everyWindowUsable(const json& windows) {
    for (const auto& window : windows) {
        const auto id = stringAt(window, "id");
        const auto session = window.find("session");
        if (!id || session == window.end() || !session->is_object()) return false;
    }
    return true;
}

// The store is the base in each case. The layout replaces it at the end only if it is readable, of
// the same generation and complete; otherwise the store is returned alone, since a stale
// arrangement costs less than lost text.
StoredSession readStoredSession(const std::string& store) {
    auto contents = base::readRegularFile(store);
    if (!contents) {
        const auto& failure = contents.failure();
        const bool absent = failure.domain == "POSIX" && failure.code == ENOENT;
        // No file is the ordinary first launch, so there is neither a session nor a problem to
        // report.
        if (absent) return {};
        // A folder or special file in its place: moved aside, or saves could never succeed.
        const bool inTheWay = failure.domain == app_error_domain;
        // After other read errors the file stays where it is, and the message names no kept copy.
        return {std::nullopt, problemKeptAs(inTheWay ? keepAside(store) : std::nullopt)};
    }
    // Text that does not parse becomes null and so takes the same way out as JSON that is not an
    // object.
    json stored = documents::parseJsonText(contents->bytes).value_or(json());
    const bool object = stored.is_object();
    const auto windowsAt = object ? stored.find("windows") : stored.end();
    const bool hasWindows = object && windowsAt != stored.end() && isArrayOfObjects(*windowsAt);
    // Two shapes are accepted: an object with "windows", or a single session with "docs" at the
    // top.
    if (!object || (!hasWindows && !docsOf(stored)))
        return {std::nullopt, problemKeptAs(keepAside(store))};

    std::optional<std::string> problem;
    if (hasWindows) {
        for (auto& window : *windowsAt) {
            const auto session = window.find("session");
            // Must come before the layout merge, because expandSessionDocs looks in the stored
            // entry for "original" and not for the flag that replaces it.
            if (session != window.end() && session->is_object())
                *session = expandOriginalText(std::move(*session));
        }
        // The session is still returned for the windows that can be used, but the file moves aside
        // first, so the next save does not overwrite the entries that could not.
        if (!everyWindowUsable(*windowsAt)) problem = problemKeptAs(keepAside(store));
    }
    const auto generation = stringAt(stored, "generation");
    // A single session or a store without a generation has nothing a layout could be matched by.
    if (!generation || !hasWindows) return {stored, problem};

    auto layout = readJSONObject(layoutPathFor(store));
    // A differing generation means the layout was not written for this store, so its entries could
    // be paired with the wrong content.
    if (!layout || stringAt(*layout, "generation") != generation) return {stored, problem};
    const auto layoutWindows = layout->find("windows");
    if (layoutWindows == layout->end() || !isArrayOfObjects(*layoutWindows))
        return {stored, problem};
    json sessionsById = json::object();
    for (const auto& window : stored["windows"]) {
        // For a repeated id the last window counts, even one without a session: the erase then
        // makes mergeLayoutWindow refuse that id.
        const auto id = stringAt(window, "id");
        if (!id) continue;
        const auto session = window.find("session");
        if (session != window.end() && session->is_object())
            sessionsById[*id] = *session;
        else
            sessionsById.erase(*id);
    }
    json merged = json::array();
    // All or nothing: one window that cannot be completed discards the whole layout, as a partly
    // merged one would drop windows the store still has.
    try {
        for (const auto& window : *layoutWindows)
            merged.push_back(mergeLayoutWindow(window, sessionsById));
    } catch (const AppError&) {
        return {stored, problem};
    }
    (*layout)["windows"] = std::move(merged);
    // Returns the layout object itself, so "activeWindow" and the choice and order of windows come
    // from the layout, and a window it leaves out is not brought back from the store.
    return {*layout, problem};
}

} // namespace gwpp::session
