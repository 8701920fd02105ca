#include "project/project_search.hpp"

#include "base/app_error.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "base/path_util.hpp"
#include "base/utf16_length.hpp"
#include "bridge/documents/document_encoding.hpp"
#include "project/project_listing.hpp"
#include "project/request_args.hpp"
#include "project/search_filter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

namespace gwpp::project {

namespace {

// The file's bytes when it is a regular file of at most `limit` bytes (checked on the open
// descriptor, so a swapped-in FIFO or a grown file is refused too). O_NONBLOCK: opening a FIFO
// must not wait for a writer; reads of a regular file do not heed it. `folder` is a descriptor
// of the file's folder, or AT_FDCWD with a whole path.
std::optional<std::string> readBounded(int folder, const char* name, std::size_t limit) {
    const base::FileHandle file(
        ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    struct stat status {};
    if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::size_t(status.st_size) > limit)
        return std::nullopt;
    // One byte more than the size: a file that grew is seen by the same read. A regular file's
    // read comes up short only at its end.
    std::string bytes(std::size_t(status.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.fd(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        filled += std::size_t(n);
        if (n == 0 || filled >= bytes.size() - 1) break;
    }
    if (filled > std::size_t(status.st_size)) return std::nullopt; // grew
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> readBounded(const std::string& path, std::size_t limit) {
    return readBounded(AT_FDCWD, path.c_str(), limit);
}

// The folder part of a listed file's path.
std::string_view folderOf(const ProjectEntry& entry) {
    const std::string_view path = entry.path;
    const std::size_t cut = path.size() - entry.name.size();
    return path.substr(0, cut > 1 ? cut - 1 : cut);
}

// glibc grows a thread's heap by each allocation that does not fit, one system call each, and
// those calls take the process's memory map lock in turn: with thousands of texts read at once
// the threads mostly wait there. One block the size of the next few texts, freed at once, grows
// the heap one time and leaves the room for them. Blocks stay below the sizes at which glibc
// would map a block of its own or give freed memory back.
constexpr std::size_t room_limit = 120 * 1024;
constexpr std::size_t row_bytes = 512; // a row's own allocations besides its text

std::size_t roomFor(const ProjectEntry& entry) {
    return std::size_t(entry.size) + entry.path.size() + row_bytes;
}

// Room for the files ahead, as many as one block holds; its size.
std::size_t makeRoom(std::span<const ProjectEntry* const> ahead) {
    std::size_t bytes = 0;
    for (const auto* entry : ahead) {
        if (bytes + roomFor(*entry) > room_limit) break;
        bytes += roomFor(*entry);
    }
    if (bytes > 0) {
        void* volatile block = std::malloc(bytes); // volatile: kept, not optimised away
        std::free(block);
    }
    return bytes;
}

std::optional<std::string> decodedText(std::string bytes) {
    auto decoded = documents::decode(std::move(bytes), std::nullopt, std::nullopt);
    if (!decoded) return std::nullopt;
    return std::move(decoded->text);
}

nlohmann::json row(const ProjectEntry& entry, std::string text) {
    return {{"name", base::pathForPage(entry.name)},
            {"path", base::pathForPage(entry.path)},
            {"text", std::move(text)}};
}

bool isNoteName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == "md" || ext == "markdown" || ext == "txt" || ext == "text";
}

} // namespace

nlohmann::json projectDocuments(const std::vector<std::string>& roots,
                                const nlohmann::json& request, std::size_t budget) {
    const auto filter = searchFilter(request);
    const auto files = valueOrThrow(listProject(roots, true, true));

    // Sizes in walk order decide what the budget admits; the reads then run in parallel and
    // their rows are collected back in walk order.
    std::vector<const ProjectEntry*> wanted;
    std::size_t skipped = 0, admitted = 0;
    for (const auto& entry : files) {
        if (filter && !matchesSearchFilter(entry.name, *filter)) continue;
        const auto size = std::size_t(entry.size);
        if (entry.size < 0 || size > text_limit || admitted + size > budget) {
            ++skipped;
            continue;
        }
        admitted += size;
        wanted.push_back(&entry);
    }
    // Each run of files in one folder opens them relative to the folder's descriptor: one name
    // to look up per file instead of the whole path.
    std::vector<std::optional<nlohmann::json>> rows(wanted.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, wanted.size()), [&](const auto& range) {
        base::FileHandle folder;
        std::string_view folderPath;
        std::size_t room = 0;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            if (roomFor(*wanted[i]) > room)
                room = makeRoom(std::span(wanted).subspan(i, range.end() - i));
            room -= std::min(room, roomFor(*wanted[i]));
            const std::string_view here = folderOf(*wanted[i]);
            if (folder.fd() < 0 || here != folderPath) {
                folderPath = here;
                folder = base::FileHandle(
                    ::open(std::string(here).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            if (folder.fd() < 0) continue;
            if (auto bytes = readBounded(folder.fd(), wanted[i]->name.c_str(), text_limit))
                if (auto text = decodedText(std::move(*bytes)))
                    rows[i] = row(*wanted[i], std::move(*text));
        }
    });
    nlohmann::json documents = nlohmann::json::array();
    documents.get_ref<nlohmann::json::array_t&>().reserve(rows.size());
    for (auto& made : rows) {
        if (made)
            documents.push_back(std::move(*made));
        else
            ++skipped;
    }
    return {{"documents", std::move(documents)}, {"skipped", skipped}};
}

nlohmann::json listNotes(const std::vector<std::string>& roots, const nlohmann::json& request) {
    nlohmann::json documents = nlohmann::json::array();
    if (roots.empty()) return {{"documents", documents}, {"limited", false}, {"skipped", 0}};
    const auto openList = pathListArg(request, "openPaths");
    const std::set<std::string> open(openList.begin(), openList.end());
    const auto files = valueOrThrow(listProject(roots, true));

    std::size_t budget = notes_budget, skipped = 0;
    bool limited = false;
    for (const auto& entry : files) {
        if (!isNoteName(entry.name) || open.contains(entry.path)) continue;
        if (documents.size() >= note_rows_limit) {
            limited = true;
            break;
        }
        auto url = base::resolveInsideRoots(&entry.path, roots);
        struct stat status {};
        if (!url || *url != entry.path || ::stat(url->c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode)) {
            ++skipped;
            continue;
        }
        const std::size_t size = std::size_t(status.st_size);
        std::string text;
        if (size > note_size_limit || size > budget) {
            limited = true;
        } else {
            budget -= size;
            auto bytes = readBounded(*url, text_limit);
            auto decoded = bytes ? decodedText(std::move(*bytes)) : std::nullopt;
            if (!decoded)
                ++skipped; // still listed, by name
            else if (base::utf16Length(*decoded) > note_text_limit)
                limited = true;
            else if (decoded->find("[[") != std::string::npos)
                text = std::move(*decoded);
        }
        documents.push_back(row(entry, std::move(text)));
    }
    return {{"documents", std::move(documents)}, {"limited", limited}, {"skipped", skipped}};
}

} // namespace gwpp::project
