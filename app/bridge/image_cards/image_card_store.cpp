/*
 * Keeps image cards in JSON files, one per document, each found through a hash of the document's
 * path and stamped with a revision string. Storing takes the page's JSON through cardsFromValue,
 * the locked check and validateCards to encodeRecord and the file. Lookups come back through
 * readRecordBytes and decodeRecord, which check only size, file kind and JSON types, so both
 * lookups run validateCards again before giving cards out. The store holds no cards in memory:
 * every call starts from the disk.
 */
#include "bridge/image_cards/image_card_store.hpp"

#include "base/file_errors.hpp"
#include "base/private_file.hpp"
#include "base/utf16_length.hpp"
#include "base/xdg_folders.hpp"
#include "bridge/documents/locked_text.hpp"
#include "bridge/documents/revision_token.hpp"
#include "bridge/documents/text_key.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::cards {

namespace {

// Checks shape and types only; limits on id, source, position and width are left to validateCards.
std::optional<Card> cardFromRecord(const nlohmann::json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto id = item.find("id"), position = item.find("position"), src = item.find("src"),
               width = item.find("width");
    // is_number_integer refuses a position written as 3.0, although the page may send one: what
    // encodeRecord writes is always a plain integer. The width may be either kind of number.
    if (id == item.end() || !id->is_string() || position == item.end() ||
        !position->is_number_integer() || src == item.end() || !src->is_string() ||
        width == item.end() || !width->is_number())
        return std::nullopt;
    // The parser holds non-negative integers as unsigned. Without this test 9223372036854775808
    // would turn negative when read as int64_t.
    if (position->is_number_unsigned() && position->get<std::uint64_t>() > INT64_MAX)
        return std::nullopt;
    return Card{id->get<std::string>(), position->get<std::int64_t>(), src->get<std::string>(),
                width->get<double>()};
}

// Reads at most limit bytes of a regular file that is not a link, by its descriptor.
std::optional<std::string> readRecordBytes(const std::string& path, std::size_t limit) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. O_NONBLOCK keeps a
    // FIFO without a writer from holding the call up; the S_ISREG test then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status;
    std::optional<std::string> bytes;
    // Type and size come from the open descriptor, so they describe the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) < limit) {
        // The file can still grow after fstat, so the buffer has room for limit bytes and a full
        // buffer means too large. With a limit of 8,013,313, a file of 8,013,312 bytes is the
        // largest that passes.
        std::string data(limit, '\0');
        std::size_t have = 0;
        bool failed = false;
        while (have < limit) {
            // One read may give less than asked for, so the loop goes on until 0, the end of the
            // file. An interrupted call is repeated, and any other error drops what was read.
            const ssize_t n = ::read(fd, data.data() + have, limit - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
        }
        if (!failed && have < limit) bytes = data.substr(0, have);
    }
    ::close(fd);
    return bytes;
}

bool isRegularFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool documentIsLocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = documents::fileHoldsLockedText(fd);
    ::close(fd);
    return locked;
}

} // namespace

std::string imageCardsFolder() {
    return base::supportFolder() + "/" + store_folder_name;
}

std::string encodeRecord(const Record& record) {
    // ordered_json keeps the order of insertion; plain json would sort the keys and put "cards"
    // before "revision".
    nlohmann::ordered_json out;
    out["revision"] = record.revision;
    if (record.cards) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& card : *record.cards)
            list.push_back({{"id", card.id},
                            {"position", card.position},
                            {"src", card.src},
                            {"width", card.width}});
        out["cards"] = std::move(list);
    }
    if (record.sealed) out["sealed"] = *record.sealed;
    return out.dump();
}

std::optional<Record> decodeRecord(std::string_view bytes) {
    // With exceptions off, broken JSON gives a discarded value, which is no object, so the next
    // line refuses it too.
    const auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto revision = value.find("revision");
    if (revision == value.end() || !revision->is_string()) return std::nullopt;
    Record record{revision->get<std::string>(), std::nullopt, std::nullopt};
    // A null counts as absent, while an empty array gives a present but empty list. Unknown keys
    // are passed over.
    if (const auto cards = value.find("cards"); cards != value.end() && !cards->is_null()) {
        if (!cards->is_array()) return std::nullopt;
        record.cards.emplace();
        for (const auto& item : *cards) {
            auto card = cardFromRecord(item);
            // One bad card refuses the whole record rather than leaving a shortened list.
            if (!card) return std::nullopt;
            record.cards->push_back(std::move(*card));
        }
    }
    if (const auto sealed = value.find("sealed"); sealed != value.end() && !sealed->is_null()) {
        if (!sealed->is_string()) return std::nullopt;
        record.sealed = sealed->get<std::string>();
    }
    return record;
}

// Hashing keeps slashes out of the file name. Two spellings of one path would give two records,
// which is why the path must be canonical.
std::string ImageCardStore::recordPath(const std::string& documentPath) const {
    return folder + "/" + documents::sha256Hex(documentPath) + ".json";
}

std::optional<Record> ImageCardStore::load(const std::string& recordFile) const {
    const auto bytes = readRecordBytes(recordFile, record_size_limit);
    if (!bytes) return std::nullopt;
    return decodeRecord(*bytes);
}

// The order of the checks decides the answer: a malformed list fails even for a locked document,
// but a well-formed list that breaks a limit gives false there, because the locked check comes
// before validateCards. A list refused by either check leaves the earlier record as it was.
Result<bool> ImageCardStore::storeCards(const nlohmann::json& value,
                                        const std::string& documentPath,
                                        const std::string& revision) const {
    if (!isRegularFile(documentPath) || documents::currentRevision(documentPath) != revision)
        return false;
    auto cards = cardsFromValue(value);
    if (!cards) return cards.failure();
    // A locked file carries its cards inside; a copy in the clear beside it would undo that.
    if (documentIsLocked(documentPath)) {
        removeRecord(documentPath);
        return false;
    }
    if (auto valid = validateCards(*cards); !valid) return valid.failure();
    const std::string path = recordPath(documentPath);
    if (cards->empty()) {
        ::unlink(path.c_str());
        // True even when there was no record to remove.
        return true;
    }
    const std::string bytes = encodeRecord({revision, std::move(*cards), std::nullopt});
    if (!base::makePrivateFolder(folder)) return fail(base::writeFailure(errno, folder).message);
    // Checked again just before the write: the document may have changed meanwhile.
    if (documents::currentRevision(documentPath) != revision) return false;
    // writePrivateFile answers with a sentence about the problem; an empty one means the record
    // was written.
    if (const auto problem = base::writePrivateFile(path, bytes); !problem.empty())
        return fail(problem);
    return true;
}

std::optional<LockedRecord>
ImageCardStore::recordForDocument(const std::string& documentPath) const {
    const auto record = load(recordPath(documentPath));
    if (!record) return std::nullopt;
    // A sealed text wins over cards. An empty one counts as none, so the cards get their turn.
    if (record->sealed && !record->sealed->empty()) return LockedRecord(*record->sealed);
    if (record->cards && !record->cards->empty() && validateCards(*record->cards))
        return LockedRecord(cardDictionaries(*record->cards));
    return std::nullopt;
}

std::optional<nlohmann::json> ImageCardStore::cardsForDocument(const std::string& documentPath,
                                                               const std::string& revision,
                                                               std::string_view text) const {
    const auto record = load(recordPath(documentPath));
    // Positions count from the start of the text the cards were placed in, so a record of another
    // revision is not used.
    if (!record || record->revision != revision || !record->cards || record->cards->empty() ||
        !validateCards(*record->cards))
        return std::nullopt;
    const auto length = static_cast<std::int64_t>(base::utf16Length(text));
    auto list = nlohmann::json::array();
    for (const auto& card : *record->cards)
        if (card.position <= length) list.push_back(cardDictionary(card));
    return list;
}

void ImageCardStore::removeRecord(const std::string& documentPath) const {
    ::unlink(recordPath(documentPath).c_str());
}

} // namespace gwpp::cards
