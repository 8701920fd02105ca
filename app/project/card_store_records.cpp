#include "project/card_store_records.hpp"

#include "base/private_file.hpp"
#include "bridge/documents/revision_token.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

// The document is a regular file of exactly that revision.
bool stillRevision(const std::string& path, const std::string& revision) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           documents::revisionToken(status) == revision;
}

} // namespace

std::optional<nlohmann::json> CardStoreRecords::recordForDocument(const std::string& path) const {
    auto record = store_.recordForDocument(path);
    if (!record) return std::nullopt;
    if (const auto* sealed = std::get_if<std::string>(&*record)) return nlohmann::json(*sealed);
    return std::get<nlohmann::json>(*record);
}

std::optional<nlohmann::json> CardStoreRecords::cardsForDocument(const std::string& path,
                                                                 const std::string& revision,
                                                                 std::string_view text) const {
    return store_.cardsForDocument(path, revision, text);
}

void CardStoreRecords::moveRecord(const std::string& from, const std::string& to,
                                  const std::optional<std::string>& revision) {
    if (from == to) return;
    const std::string oldRecord = store_.recordPath(from);
    // load refuses what is not a regular file, a link, or a record too large to be one.
    auto record = store_.load(oldRecord);
    if (!record) return;
    if (revision) record->revision = *revision;
    if (!base::makePrivateFolder(store_.folder)) return;
    // Written first: a failed write leaves the old record where it was.
    if (!base::writePrivateFile(store_.recordPath(to), cards::encodeRecord(*record)).empty())
        return;
    ::unlink(oldRecord.c_str());
}

Result<bool> CardStoreRecords::storeSealed(const std::string& sealed, const std::string& path,
                                           const std::string& revision) {
    if (sealed.empty() || sealed.size() > largest_sealed_bytes) return fail(invalid_sealed_message);
    if (!stillRevision(path, revision)) return false;
    const std::string bytes = cards::encodeRecord({revision, std::nullopt, sealed});
    if (!base::makePrivateFolder(store_.folder)) return fail(std::strerror(errno));
    // Checked again: the document may have changed while the folder was made.
    if (!stillRevision(path, revision)) return false;
    if (auto reason = base::writePrivateFile(store_.recordPath(path), bytes); !reason.empty())
        return fail(reason);
    return true;
}

} // namespace gwpp::project
