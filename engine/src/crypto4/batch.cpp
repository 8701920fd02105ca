/*
 * Locks or unlocks the chosen files of one folder side by side and sums up what happened.
 * run_batch settles the folder, the keys, the image cards and the list of files first; then
 * batch_file_worker takes each file through reading, checking, converting and writing back. An
 * error returned for one file becomes its outcome and does not stop the others. The workers share
 * one BatchWork, whose options they only read and whose counters are atomic, and the reply is
 * built once they are done.
 */
#include "common/worker_pool.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/batch_run.hpp"
#include "crypto4/batch_selection.hpp"
#include "crypto4/utf8.hpp"
#include "vault_keys/app_keys.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>
#include <variant>

namespace gwpp::crypto4 {

static constexpr std::string_view lock_mode = "lock";
static constexpr const char* folder_not_found = "The selected folder could not be found.";
static constexpr const char* not_a_folder = "The selected path is not a folder.";
static constexpr const char* not_text = "File is binary or not UTF-8 text.";

namespace {

// A file already in the wanted state, which is not a failure; the string in Outcome is the error
// sentence of a failed file.
struct Skipped {};
using Outcome = std::variant<BatchFileResult, Skipped, std::string>;

// The request's options, read-only while the workers run.
struct BatchWork {
    bool locking;
    // These refer to the arguments of run_batch, so the work must not outlive that call.
    const SecretString& password;
    const std::optional<RecoveryInput>& recovery;
    const std::optional<PersonalKeyLockInput>& personal_key;
    const std::optional<SecretString>& private_key;
    // The pointers lead into the caller's card map, which must stay unchanged while the workers
    // run.
    std::map<std::string, const ImageCards*> cards_by_path;
    const WriteCalls& calls;
    std::atomic<std::uint64_t> processed{0};
    std::atomic<std::uint64_t> skipped{0};
};

// The stamp is taken before the bytes are read, so a change during the reading also shows when the
// stamp is compared before the rename.
struct ReadFile {
    SecretString bytes;
    FileStamp stamp;
};

} // namespace

static std::string os_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

static std::variant<ReadFile, std::string> read_file(const std::string& path) {
    // Not blocking and checked again: a file swapped for a pipe after selection must neither
    // hang the batch nor be replaced.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return os_text(errno);
    ReadFile file;
    struct stat status {};
    int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::string(file_changed);
    }
    if (error == 0) {
        file.stamp = FileStamp::of(status);
        // The size is only a first guess, as the file may grow or shrink meanwhile; the loop reads
        // until the end whatever it was.
        file.bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t used = 0;
        while (true) {
            // Keeps room in the buffer, so that a read of 0 means the end of the file and not a
            // full buffer. A 100-byte file fills it at once, then it grows to 4196 and the next
            // read returns 0.
            if (used == file.bytes.size()) file.bytes.resize(used + 4096);
            const ssize_t got = ::read(fd, file.bytes.data() + used, file.bytes.size() - used);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            used += static_cast<std::size_t>(got);
        }
        file.bytes.resize(used);
    }
    ::close(fd);
    if (error != 0) return os_text(error);
    return file;
}

static Outcome batch_file_worker(BatchWork& work, const std::string& path) {
    std::variant<ReadFile, std::string> read = read_file(path);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    const ReadFile& file = std::get<ReadFile>(read);
    // Tested before the lock state, so a binary file counts as failed and not as skipped.
    if (!is_valid_utf8(file.bytes.view())) return std::string(not_text);
    // For the reply and the card lookup only: the file is opened and replaced under its unaltered
    // path.
    const std::string shown = lossy_utf8(path);

    if (work.locking) {
        // Without this, a second run over the same folder would lock the locked text again.
        if (is_locked(file.bytes.view())) {
            work.skipped.fetch_add(1);
            return Skipped{};
        }
        const auto found = work.cards_by_path.find(shown);
        static const ImageCards no_cards;
        Result<std::string> locked =
            lock(file.bytes.view(), work.password,
                 found == work.cards_by_path.end() ? no_cards : *found->second, work.recovery,
                 work.personal_key);
        if (!locked) return locked.error();
        // Passing the stamp from the reading makes the write fail, rather than overwrite, when
        // another program has changed the file since.
        Result<Written> written = write_file_atomic(path, *locked, file.stamp, work.calls);
        if (!written) return written.error();
        // Counted only once the new text is in place, so a failed write is not reported as
        // processed.
        work.processed.fetch_add(1);
        return BatchFileResult{shown, true, {}};
    }
    if (!is_locked(file.bytes.view())) {
        work.skipped.fetch_add(1);
        return Skipped{};
    }
    Result<Unlocked> unlocked = unlock(file.bytes.view(), work.password, work.private_key);
    if (!unlocked) return unlocked.error();
    Result<Written> written =
        write_file_atomic(path, unlocked->text.view(), file.stamp, work.calls);
    if (!written) return written.error();
    work.processed.fetch_add(1);
    return BatchFileResult{shown, false, std::move(unlocked->image_cards)};
}

Result<BatchReply> run_batch(const std::string& folder, const std::string& mode,
                             const SecretString& password, const std::vector<std::string>& paths,
                             const std::optional<RecoveryInput>& recovery,
                             const std::optional<ImageCardsByPath>& image_cards_by_path,
                             const std::optional<PersonalKeyLockInput>& personal_key,
                             const std::optional<SecretString>& private_key,
                             const WriteCalls& calls) {
    const auto started = std::chrono::steady_clock::now();
    const std::optional<std::string> root = canonical_path(folder);
    if (!root) return fail(folder_not_found);
    struct stat status {};
    if (::stat(root->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return fail(not_a_folder);
    // Both keys before any file is touched, so a missing key fails the whole batch.
    if (Result<EVP_PKEY*> key = vault_keys::app_public_key(); !key) return key.failure();
    // Asked for in both modes, so locking also fails when the private key cannot be had.
    if (Result<EVP_PKEY*> key = vault_keys::app_private_key(); !key) return key.failure();

    // Any mode other than "lock" unlocks.
    BatchWork work{mode == lock_mode, password, recovery, personal_key, private_key, {}, calls};
    if (image_cards_by_path)
        for (const auto& [given, cards] : *image_cards_by_path) {
            // An empty set needs no entry, because the worker falls back to no_cards when it finds
            // none.
            if (cards.empty()) continue;
            if (std::optional<std::string> canonical = canonical_path(given))
                work.cards_by_path[lossy_utf8(*canonical)] = &cards;
            // Filed under the given path as well as the resolved one, so the cards can still be
            // found when the path does not resolve. When two entries share a key, the later one
            // wins.
            work.cards_by_path[given] = &cards;
        }

    // A file named twice is taken once: two workers on one file would race each other.
    std::vector<std::string> selected;
    std::set<std::string> taken;
    // The loop ends when next_batch_file gives nothing more. insert reports true only for a new
    // path, so the first mention keeps its place in the order.
    for (auto at = paths.cbegin();
         std::optional<std::string> file = next_batch_file(at, paths.cend(), *root);)
        if (taken.insert(*file).second) selected.push_back(std::move(*file));

    // Sized before the workers start, so the vector does not move under them and each writes only
    // its own slot. The results keep the order of the selection, whichever file is finished first.
    std::vector<Outcome> outcomes(selected.size());
    in_worker_pool([&] {
        // The grain of 1 lets the range be split down to single files, so one large file need not
        // hold up others queued behind it.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, selected.size(), 1),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i)
                                  outcomes[i] = batch_file_worker(work, selected[i]);
                          });
    });

    BatchReply reply;
    reply.folder = lossy_utf8(*root);
    reply.mode = mode;
    for (Outcome& outcome : outcomes) {
        if (auto* updated = std::get_if<BatchFileResult>(&outcome)) {
            reply.updated_files.push_back(std::move(*updated));
        } else if (auto* error = std::get_if<std::string>(&outcome)) {
            // The outcomes are walked in selection order: if files 3 and 7 fail, the sentence of
            // file 3 is reported even when file 7 failed sooner. A skipped file matches neither
            // branch and was counted by its worker.
            ++reply.failed;
            if (!reply.first_error) reply.first_error = std::move(*error);
        }
    }
    // The workers have finished, so the counts are final: processed, skipped and failed add up to
    // the number of selected files.
    reply.processed = work.processed.load();
    reply.skipped = work.skipped.load();
    // The size of the pool, not the number of threads that had work: a batch of one file reports
    // the same figure.
    reply.threads = worker_pool_size();
    reply.elapsed_ms = static_cast<u128>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - started)
                                             .count());
    return reply;
}

// Runs the batch with the real system calls; run_batch takes them as a parameter so that a failing
// write, flush, close or rename can be tried out.
Result<BatchReply> batch(const std::string& folder, const std::string& mode,
                         const SecretString& password, const std::vector<std::string>& paths,
                         const std::optional<RecoveryInput>& recovery,
                         const std::optional<ImageCardsByPath>& image_cards_by_path,
                         const std::optional<PersonalKeyLockInput>& personal_key,
                         const std::optional<SecretString>& private_key) {
    return run_batch(folder, mode, password, paths, recovery, image_cards_by_path, personal_key,
                     private_key, system_write_calls);
}

} // namespace gwpp::crypto4
