/*
 * Carries a document save from its history preparation through the write to the snapshots left for
 * later, and decides which session entries get history at all. afterSave collects the old text
 * while it still exists, writes the file and returns a SaveSnapshots. The caller passes that to
 * recordSnapshots once the save has answered, so decoding the old text does not hold up the reply.
 * Locked text is kept out of the history on both paths.
 */
#include "project/workspace_services.hpp"

#include "base/app_error.hpp"
#include "base/atomic_file_writer.hpp"
#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "bridge/documents/locked_text.hpp"

namespace gwpp {

static constexpr std::string_view locked_begin_line =
    "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
// Counted in UTF-8 characters, so the head can reach 512 bytes when each one takes four.
static constexpr std::size_t locked_head_characters = 128;

// Strict about the type: a missing key, null, the number 1 and the string "true" count as false.
static bool isTrue(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

// The first characters (not bytes) of the text, trimmed at both ends, begin with the BEGIN line.
static bool looksLocked(const std::string& text) {
    std::size_t end = 0, characters = 0;
    while (end < text.size() && characters < locked_head_characters) {
        const auto lead = static_cast<unsigned char>(text[end]);
        // The lead byte gives the length of its sequence: 0x41 advances one byte, 0xC3 two, 0xE2
        // three and 0xF0 four.
        end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++characters;
    }
    // A sequence cut off at the end of the text can push `end` past it; without the min the view
    // would reach out of bounds.
    std::string_view head(text.data(), std::min(end, text.size()));
    const auto blank = " \t\n\r\v\f";
    const auto first = head.find_first_not_of(blank);
    // Leading blanks use up the 128 characters too, so a BEGIN line behind 128 of them is not
    // seen.
    if (first == std::string_view::npos) return false;
    return head.substr(first).starts_with(locked_begin_line);
}

bool WorkspaceServices::shouldRecordHistory(const nlohmann::json& entry,
                                            const std::optional<std::set<std::string>>& changed,
                                            bool delta) {
    if (!entry.is_object()) return false;
    const auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) return false;
    if (isTrue(entry, "skipHistory") || isTrue(entry, "deferredDisk")) return false;
    const auto text = entry.find("text");
    if (text != entry.end() && text->is_string() && looksLocked(text->get<std::string>()))
        return false;
    // A given set outranks `delta`: with {"a"}, entry "a" is recorded and "b" is not, even in a
    // full persist.
    if (changed) return changed->contains(id->get<std::string>());
    return !delta;
}

WorkspaceServices::WorkspaceServices()
    : history_(std::make_shared<project::LocalHistory>(project::LocalHistory::inSupportFolder())) {}

WorkspaceServices::SaveSnapshots WorkspaceServices::afterSave(
    project::LocalHistory& history, documents::CardRecords* cards, bool skipHistory,
    const nlohmann::json& request, const std::string& destination,
    std::optional<documents::DocumentEncoding> loadEncoding, std::string_view bytes,
    const std::string& text, std::optional<std::string> oldBytes, base::FileHandle oldFile) {
    SaveSnapshots snapshots;
    snapshots.key = base::pathForPage(destination);
    snapshots.name = base::pathForPage(base::lastPathComponent(destination));
    // Locking a document must not leave its plaintext in the history: no snapshot of the old
    // text, and no earlier snapshots brought along; the page purges the key after a lock.
    const bool locked = documents::isLockedText(text);
    // When false, the snapshots stay without old bytes, old file and saved text, and
    // recordSnapshots then writes nothing.
    const bool keep = !skipHistory && !locked;
    if (keep) {
        // sync waits for the carry-over, so the locals the lambda captures by reference are still
        // alive when it runs.
        const auto historyKey = request.find("historyKey");
        if (historyKey != request.end() && historyKey->is_string())
            historyQueue().sync(
                [&] { history.carryOver(historyKey->get<std::string>(), snapshots.key); });
        // Reads the disk only when the caller brought neither bytes nor an open file. It must come
        // before the write, after which the path holds the new bytes. A destination that cannot be
        // read simply gets no old snapshot.
        if (!oldBytes && oldFile.fd() < 0)
            if (auto old = base::readRegularFile(destination)) oldBytes = std::move(old->bytes);
        if (oldBytes || oldFile.fd() >= 0) {
            // Where the snapshot goes must exist before the old text is replaced.
            history.makeKeyFolder(snapshots.key);
            snapshots.oldBytes = std::move(oldBytes);
            snapshots.oldFile = std::move(oldFile);
            snapshots.oldEncoding = loadEncoding;
        }
    }
    // Throws on failure, so an image-card record is dropped only after the new bytes are written.
    valueOrThrow(base::writeFileAtomically(destination, bytes));
    const auto purge = request.find("purgeImageCards");
    const bool purgeCards = purge != request.end() && purge->is_boolean() && purge->get<bool>();
    if ((purgeCards || locked) && cards != nullptr)
        cards->removeRecord(base::resolveLinks(destination));
    snapshots.savedText = keep;
    return snapshots;
}

void WorkspaceServices::recordSnapshots(project::LocalHistory& history,
                                        const SaveSnapshots& snapshots,
                                        const std::string& text) noexcept {
    try {
        std::optional<std::string> read;
        struct stat status {};
        // The open handle still leads to the old content after the path was replaced, and fstat
        // gives the size to read. If either step fails, `read` stays empty and only the saved text
        // can be recorded.
        if (!snapshots.oldBytes && snapshots.oldFile.fd() >= 0 &&
            ::fstat(snapshots.oldFile.fd(), &status) == 0)
            if (auto bytes = base::readUpTo(snapshots.oldFile.fd(), status.st_size))
                read = std::move(*bytes);
        // Both choices are lvalues, so the reference binds without copying a long text.
        const auto& oldBytes = snapshots.oldBytes ? snapshots.oldBytes : read;
        if (oldBytes)
            if (auto old = documents::decode(*oldBytes, std::nullopt, snapshots.oldEncoding))
                history.record(snapshots.key, snapshots.name, old->text, true);
        // Comes second so that the saved text follows the one it replaced; it is recorded even
        // when the old bytes did not decode.
        if (snapshots.savedText) history.record(snapshots.key, snapshots.name, text, true);
    } catch (...) {
        // The file is saved; its history is a convenience.
    }
}

} // namespace gwpp
