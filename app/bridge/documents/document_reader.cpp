/*
 * Turns file paths into the JSON rows a page opens, and checks text against the bytes on disk.
 * readDocument resolves the path and hands it to readRow, which tries the outcomes in a fixed
 * order: grid-only table, size refusal, image, then decoded text. A revision token taken from the
 * read's own file status is compared with a fresh stat afterwards, and the row carries that
 * revision only when the two agree. fileHoldsText goes the other way, encoding the given text and
 * comparing it with the file between two equal tokens.
 */
#include "document_reader.hpp"

#include "base/digest.hpp"
#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "locked_text.hpp"
#include "revision_token.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::documents {

namespace {

// realpath fails for a path that does not exist, among others. The path is then kept as given, so
// that the later read fails on it and yields the error row.
std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) return buffer;
    return path;
}

nlohmann::json errorRow(const std::string& path, const std::string& message) {
    return {{"name", base::pathForPage(base::lastPathComponent(path))}, {"error", message}};
}

struct ImageType {
    const char* extension;
    const char* mime;
};
constexpr std::array<ImageType, 11> image_types = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"avif", "image/avif"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"heic", "image/heic"},
}};

std::string base64(std::string_view bytes) {
    // Base64 gives four characters for every three bytes begun: 4 bytes make 4 * ((4 + 2) / 3) = 8
    // characters. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator.
    std::string encoded(4 * ((bytes.size() + 2) / 3), '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    // The returned length leaves out the NUL; a negative result becomes an empty string.
    encoded.resize(std::size_t(std::max(length, 0)));
    return encoded;
}

bool isTableName(const std::string& path) {
    const std::string name = base::lastPathComponent(path);
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".csv" is no table, while "a.b.CSV" is
    // one by its last dot.
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == "csv" || extension == "tsv";
}

// A table too long to edit as text is opened for the grid, which pages it from the file:
// nothing but its head is read here. A locked file is read as usual (it unlocks to text).
std::optional<nlohmann::json> gridOnlyRow(const std::string& target) {
    // An empty result here means "not a grid row", not a failure. A file that cannot be opened or
    // examined falls through to the ordinary read in readRow, which reports the error.
    if (!isTableName(target)) return std::nullopt;
    auto file = base::openForReading(target);
    if (!file) return std::nullopt;
    struct stat status {};
    // Exactly 64 MiB still opens as text; one byte more goes to the grid.
    if (::fstat(file->fd(), &status) != 0 || std::uint64_t(status.st_size) <= grid_only_bytes)
        return std::nullopt;
    std::array<char, locked_head_bytes> head{};
    // pread may return fewer bytes than asked for, so the lock test sees only the part that was
    // filled.
    const ssize_t got = ::pread(file->fd(), head.data(), head.size(), 0);
    if (got < 0 || headIsLocked(std::string_view(head.data(), std::size_t(got))))
        return std::nullopt;
    return nlohmann::json{{"name", base::pathForPage(base::lastPathComponent(target))},
                          {"path", base::pathForPage(target)},
                          {"encoding", "utf8"},
                          {"gridOnly", true},
                          {"bytes", std::uint64_t(status.st_size)},
                          {"revision", revisionToken(status)}};
}

// The token in before comes from the opened file, the new one from the path. A file replaced by
// renaming another over it therefore shows up too, through its different inode. A file that has
// vanished also gives no revision.
std::optional<std::string> unchangedRevision(const std::string& target, const std::string& before) {
    if (auto after = currentRevision(target); after && *after == before) return before;
    return std::nullopt;
}

} // namespace

// The result points to a string literal and needs no freeing. "photo.PNG" is lowered to "png" and
// gives "image/png"; ".png" and a name without a dot give null. Only ASCII letters are lowered,
// whatever the locale.
const char* imageMimeType(const std::string& path) {
    const std::string name = base::lastPathComponent(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (const auto& type : image_types)
        if (extension == type.extension) return type.mime;
    return nullptr;
}

static nlohmann::json readRow(const std::string& target, std::optional<DocumentEncoding> requested,
                              std::optional<DocumentEncoding> fallback, const CardRecords* cards) {
    if (!requested)
        if (auto grid = gridOnlyRow(target)) return std::move(*grid);
    // Past this size the page could not hold the text: refused before anything is read.
    struct stat status {};
    // An image opened without a chosen encoding skips this limit, as it has its own further down;
    // with an encoding it counts as text. When stat fails, the read below produces the error.
    if ((requested || imageMimeType(target) == nullptr) && ::stat(target.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode) && std::uint64_t(status.st_size) > largest_text_bytes)
        return errorRow(target, base::readFailure(EFBIG, target).message);
    // By descriptor: what is checked is what is read, whatever the path turns into meanwhile.
    auto contents = base::readRegularFile(target);
    if (!contents) return errorRow(target, contents.error());
    // The status comes with the bytes that were read, so this token stands for that very content.
    const std::string before = revisionToken(contents->status);

    if (const char* mime = imageMimeType(target);
        mime != nullptr && !requested &&
        !headIsLocked(std::string_view(contents->bytes).substr(0, locked_head_bytes))) {
        // The limit applies to the raw bytes. At the full 26,214,400 bytes the base64 text is
        // 34,952,536 characters long.
        if (contents->bytes.size() > largest_image_bytes)
            return errorRow(target, image_too_large_message);
        nlohmann::json row = {
            {"name", base::pathForPage(base::lastPathComponent(target))},
            {"path", base::pathForPage(target)},
            {"text", ""},
            {"encoding", "utf8"},
            {"imageDataUrl", "data:" + std::string(mime) + ";base64," + base64(contents->bytes)},
            {"imageBytes", contents->bytes.size()}};
        // A file that changed during the read is still shown, only without a revision. Image rows
        // carry no digest and no cards.
        if (auto revision = unchangedRevision(target, before)) row["revision"] = *revision;
        return row;
    }

    // Taken before the bytes become the text: UTF-8 without a mark is then not copied.
    const std::string digest = base::hexDigestOf(base::DigestKind::sha256, contents->bytes);
    auto decoded = decode(std::move(contents->bytes), requested, fallback);
    if (!decoded) return errorRow(target, decoded.error());
    // Must be asked before the text is moved into the row below.
    const bool locked = isLockedText(decoded->text);
    nlohmann::json row = {{"name", base::pathForPage(base::lastPathComponent(target))},
                          {"path", base::pathForPage(target)},
                          {"text", std::move(decoded->text)},
                          {"encoding", wireName(decoded->encoding)}};
    auto revision = unchangedRevision(target, before);
    // Without a steady revision the digest and the cards are left out as well, since they would
    // describe a state the file may no longer have.
    if (!revision) return row;
    row["revision"] = *revision;
    // What a save compares the file with, in place of sending the loaded text back.
    row["digest"] = digest;
    if (cards == nullptr) return row;
    // For a locked text the store's record is passed on unopened: a string as sealed cards, any
    // other JSON value as legacy cards. For other texts the cards are looked up by path, revision
    // and text, the text being read back from the row it was moved into.
    if (locked) {
        if (auto record = cards->recordForDocument(target)) {
            if (record->is_string())
                row["sealedImageCards"] = std::move(*record);
            else
                row["legacyImageCards"] = std::move(*record);
        }
    } else if (auto found = cards->cardsForDocument(target, *revision,
                                                    row["text"].get_ref<const std::string&>())) {
        row["imageCards"] = std::move(*found);
    }
    return row;
}

nlohmann::json readDocument(const std::string& path, std::optional<DocumentEncoding> requested,
                            std::optional<DocumentEncoding> fallback, const CardRecords* cards) {
    // Resolved outside the try block, so that the handler can still name the file.
    const std::string target = resolvedPath(path);
    try {
        return readRow(target, requested, fallback, cards);
    } catch (const std::bad_alloc&) {
        // A file whose text does not fit in memory is refused, not a reason to stop.
        return errorRow(target, base::readFailure(ENOMEM, target).message);
    }
}

nlohmann::json readDocuments(const std::vector<std::string>& paths,
                             std::optional<DocumentEncoding> requested,
                             std::optional<DocumentEncoding> fallback, const CardRecords* cards) {
    // An explicit array, so that no paths give [] and not null. A file that fails adds its error
    // row and the others are still read.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& path : paths)
        rows.push_back(readDocument(path, requested, fallback, cards));
    return rows;
}

bool fileHoldsText(std::string_view text, const nlohmann::json* encodingValue,
                   const std::string& path, const std::function<void()>& betweenStats) {
    DocumentEncoding encoding = DocumentEncoding::utf8;
    if (encodingValue != nullptr && !encodingValue->is_null()) {
        // An encoding value that is not a string, or a name that is not known, answers false
        // before the file is touched.
        if (!encodingValue->is_string()) return false;
        auto named = encodingFromWireName(encodingValue->get_ref<const std::string&>());
        if (!named) return false;
        encoding = *named;
    }
    auto expected = encodeText(text, encoding);
    if (!expected) return false;

    // A differing length settles the question without reading the file. lstat describes the entry
    // itself, so for a symbolic link this is the length of the link's target path.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || std::size_t(entry.st_size) != expected->size())
        return false;
    // Taken before the read and compared again after it: equal bytes alone would not show that the
    // file was written to meanwhile.
    const auto before = currentRevision(path);
    if (!before) return false;
    if (betweenStats) betweenStats();
    auto contents = base::readRegularFile(path);
    if (!contents || contents->bytes != *expected) return false;
    const auto after = currentRevision(path);
    return after && *after == *before;
}

nlohmann::json pathListWithNulls(const std::vector<std::optional<std::string>>& paths) {
    nlohmann::json list = nlohmann::json::array();
    // Missing paths keep their place as null, so positions in the list still match the input.
    for (const auto& path : paths)
        list.push_back(path ? nlohmann::json(*path) : nlohmann::json());
    return list;
}

} // namespace gwpp::documents
