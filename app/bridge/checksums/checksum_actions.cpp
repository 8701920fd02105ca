/*
 * Answers two page requests for a digest, one over text sent along and one over a file picked in
 * an open panel. Both handlers settle the algorithm first, then insist on an exact set of keys,
 * and hand the work to app.checksumIO, which replies when it is done. Refusals are answered before
 * any work is queued. digestOfFile reads the file in pieces and gives no digest if the file
 * changed meanwhile.
 */
#include "bridge/checksums/checksum_actions.hpp"

#include "base/file_errors.hpp"
#include "base/page_path.hpp"
#include "shell/app.hpp"

#include <array>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp {

namespace {

// 1 MiB at a time, so memory use does not grow with the file.
constexpr std::size_t chunk_bytes = 1 << 20;
constexpr const char* checksum_panel_title = "Calculate File Checksum";
constexpr const char* checksum_panel_accept = "Choose File";

struct Algorithm {
    std::string_view name;
    base::DigestKind kind;
};
// Names are compared exactly, so "SHA256" is refused.
constexpr Algorithm algorithms[] = {
    {"md5", base::DigestKind::md5},
    {"sha256", base::DigestKind::sha256},
    {"sha512", base::DigestKind::sha512},
};

// Equal counts plus the presence of each key leave no room for an extra one. This relies on the
// keys passed in being distinct.
bool hasExactlyKeys(const nlohmann::json& request, std::initializer_list<const char*> keys) {
    if (!request.is_object() || request.size() != keys.size()) return false;
    for (const char* key : keys)
        if (!request.contains(key)) return false;
    return true;
}

// Compares two states of one open descriptor, so the file's identity is not in question. The
// change time also catches a write after which the modification time was set back.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

std::optional<base::DigestKind> checksumAlgorithm(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& name = value.get_ref<const std::string&>();
    for (const auto& algorithm : algorithms)
        if (algorithm.name == name) return algorithm.kind;
    return std::nullopt;
}

// The callback runs once, after the first piece has been digested and before the second fstat,
// which is the moment to alter a file under the reader. An empty file never triggers it.
Result<std::string> digestOfFile(const std::string& path, base::DigestKind kind,
                                 const std::function<void()>& afterFirstRead) {
    // Non-blocking, so a named pipe chosen in the panel is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(unreadable_file_message);
    // Closes the descriptor on each return below. The number is kept on the heap because
    // unique_ptr holds a pointer.
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
    struct stat before {};
    if (::fstat(fd, &before) != 0) return fail(unreadable_file_message);
    if (!S_ISREG(before.st_mode)) return fail(not_regular_file_message);
    base::RunningDigest digest(kind);
    std::unique_ptr<char[]> chunk(new char[chunk_bytes]);
    bool readOnce = false;
    for (;;) {
        const ssize_t count = ::read(fd, chunk.get(), chunk_bytes);
        if (count < 0) {
            // A signal interrupted the read before it gave any bytes, so it is simply repeated.
            if (errno == EINTR) continue;
            return fail(unreadable_file_message);
        }
        if (count == 0) break;
        digest.update({chunk.get(), static_cast<std::size_t>(count)});
        if (afterFirstRead && !readOnce) afterFirstRead();
        readOnce = true;
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) return fail(unreadable_file_message);
    // Without this, a file rewritten halfway through would get a digest that fits neither its old
    // nor its new content.
    if (!sameFile(before, after)) return fail(file_changed_message);
    return digest.hexDigest();
}

bool serveDataHash(App& app, EditorContext&, const nlohmann::json& request,
                   const PageReply& reply) {
    const auto kind = checksumAlgorithm(request.value("algorithm", nlohmann::json()));
    // The comma sends the reply first and then returns true, so a refused request still counts as
    // handled.
    if (!kind) return reply.error(choose_algorithm_message), true;
    if (!hasExactlyKeys(request, {"action", "algorithm", "text"}) || !request["text"].is_string())
        return reply.error(supply_text_message), true;
    // The job runs later, when the request may be gone, so it takes copies of the text and the
    // reply.
    app.checksumIO.async([kind = *kind, text = request["text"].get<std::string>(), reply] {
        reply.value({{"hash", base::hexDigestOf(kind, text)}});
    });
    return true;
}

bool serveDataHashFile(App& app, EditorContext&, const nlohmann::json& request,
                       const PageReply& reply) {
    const auto kind = checksumAlgorithm(request.value("algorithm", nlohmann::json()));
    if (!kind) return reply.error(choose_algorithm_message), true;
    // A request that also carries a "path" has three keys and is refused, so the file can only
    // come from the panel.
    if (!hasExactlyKeys(request, {"action", "algorithm"}))
        return reply.error(use_file_picker_message), true;
    platform::OpenPanelOptions options;
    options.title = checksum_panel_title;
    options.acceptLabel = checksum_panel_accept;
    const auto chosen = app.application.panels().runOpen(options);
    // A cancelled panel is answered with null, not with an error.
    if (!chosen || chosen->empty()) return reply.value(nullptr), true;
    app.checksumIO.async([kind = *kind, path = chosen->front(), reply] {
        auto hash = digestOfFile(path, kind);
        if (!hash) return reply.error(hash.error());
        // Only the last part of the path goes back to the page, not the folder it lies in.
        reply.value({{"hash", *hash}, {"name", base::pathForPage(base::lastPathComponent(path))}});
    });
    return true;
}

} // namespace gwpp
