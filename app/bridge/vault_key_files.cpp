/*
 * Carries a private key between the page and a file picked in a panel. Saving checks the text
 * before the panel opens, cleans up the suggested name, resolves the folder's links and writes the
 * file in one atomic step. Opening checks the file's status first, then reads it with a bound and
 * checks the bytes as UTF-8. Both handlers share one size limit, reply once and return true on
 * every path, and treat a dismissed panel as an ordinary answer, not an error.
 */
#include "bridge/vault_key_files.hpp"

#include "base/atomic_file_writer.hpp"
#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/page_path.hpp"
#include "base/wiping_buffer.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "shell/app.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp {

namespace {

bool isSpaceOrNewline(char32_t c) {
    // The range ends at U+200A, so the zero width space U+200B is not trimmed.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The scalar that starts at `at`, and its length; malformed bytes count as one non-space.
std::pair<char32_t, std::size_t> scalarAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A sequence cut off by the end of the text gives U+FFFD with length 1, so callers still move
    // forward and no byte past the end is read.
    if (length == 1 || at + length > text.size()) return {lead < 0x80 ? lead : 0xFFFD, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // E2 80 83 gives 0x2, then 0x80, then 0x2003, which is a space.
    char32_t value = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (byte(at + i) & 0x3F);
    return {value, length};
}

std::string realPathOr(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it has to be freed here. When it
    // fails, for example on a missing path, the input comes back unchanged.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// The chosen path with the links of its folder resolved; a link at the path itself is
// followed by the writer.
std::string destinationOf(const std::string& chosen) {
    const auto slash = chosen.find_last_of('/');
    if (slash == std::string::npos) return chosen;
    // For a file directly under the root the part before the slash is empty, which realpath would
    // refuse, so "/" is named outright.
    const std::string folder = slash == 0 ? "/" : realPathOr(chosen.substr(0, slash));
    // The tail keeps its leading slash, so a root folder adds nothing: "/a.pem" stays "/a.pem" and
    // does not become "//a.pem".
    return (folder == "/" ? "" : folder) + chosen.substr(slash);
}

} // namespace

std::string trimmedName(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size()) {
        const auto [c, length] = scalarAt(name, start);
        if (!isSpaceOrNewline(c)) break;
        start += length;
    }
    // The end is found by walking forward, since scalars are decoded from their lead byte. It
    // moves only past non-spaces, so inner spaces stay: "  a b " has start 2, end 3 after the a
    // and 5 after the b, giving "a b". A blank name leaves end equal to start.
    std::size_t end = start;
    for (std::size_t at = start; at < name.size();) {
        const auto [c, length] = scalarAt(name, at);
        at += length;
        if (!isSpaceOrNewline(c)) end = at;
    }
    return std::string(name.substr(start, end - start));
}

bool serveSaveVaultKeyFile(App& app, EditorContext&, const nlohmann::json& request,
                           const PageReply& reply) {
    const auto text = request.find("text");
    // The limit counts bytes, not characters, and exactly 65,536 still passes.
    if (text == request.end() || !text->is_string() ||
        text->get_ref<const std::string&>().size() > max_vault_key_bytes) {
        reply.error(invalid_private_key_message);
        return true;
    }
    std::string name;
    if (const auto given = request.find("name"); given != request.end() && given->is_string())
        name = trimmedName(given->get_ref<const std::string&>());
    // A missing, non-string or blank name ends up here, so the panel is never given an empty
    // suggestion.
    if (name.empty()) name = default_vault_key_name;

    const auto chosen = app.application.panels().runSave({name, save_vault_key_title});
    if (!chosen || chosen->empty()) {
        reply.value({{"saved", false}});
        return true;
    }
    // 0600 from the moment the temp file exists, also when it replaces a wider file.
    base::WriteOptions options;
    options.mode = 0600;
    const auto written = base::writeFileAtomically(destinationOf(*chosen),
                                                   text->get_ref<const std::string&>(), options);
    if (!written) {
        reply.error(written.error());
        return true;
    }
    // The path the writer returns is resolved again, so the page gets the real file even when the
    // chosen name was itself a link.
    reply.value({{"saved", true}, {"path", base::pathForPage(realPathOr(written.value()))}});
    return true;
}

bool serveOpenVaultKeyFile(App& app, EditorContext&, const nlohmann::json&,
                           const PageReply& reply) {
    const auto chosen = app.application.panels().runOpen({false, open_vault_key_title});
    if (!chosen || chosen->empty() || chosen->front().empty()) {
        reply.value(nullptr);
        return true;
    }
    const std::string& path = chosen->front();
    // A FIFO, a device or a huge file is refused from its status, without reading a byte.
    auto file = base::openForReading(path);
    if (!file) {
        const auto& failure = file.failure();
        if (failure.domain == app_error_domain && failure.code == base::not_regular_code)
            reply.error(choose_valid_key_file_message);
        else
            reply.error(base::readFailure(failure.code, path).message);
        return true;
    }
    struct stat status {};
    // The status comes from the open descriptor, so it describes the file about to be read even if
    // the path has since been given to another.
    if (::fstat(file->fd(), &status) != 0) {
        reply.error(base::readFailure(errno, path).message);
        return true;
    }
    if (std::size_t(status.st_size) > max_vault_key_bytes) {
        reply.error(choose_valid_key_file_message);
        return true;
    }
    // One byte more than the limit shows a file that grew since its status was taken.
    base::WipingBuffer key(max_vault_key_bytes + 1);
    std::size_t size = 0;
    // A read may return fewer bytes than asked, so this goes on until the end of the file or a
    // full buffer.
    while (size < key.capacity()) {
        const ssize_t got = ::read(file->fd(), key.data() + size, key.capacity() - size);
        // An interrupted read has consumed nothing and is simply repeated; this test must come
        // before the general failure below.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reply.error(base::readFailure(errno, path).message);
            return true;
        }
        if (got == 0) break;
        size += std::size_t(got);
    }
    key.setSize(size);
    if (size > max_vault_key_bytes || !documents::codecs::isValidUtf8(key.view())) {
        reply.error(choose_valid_key_file_message);
        return true;
    }
    reply.value({{"text", key.view()}, {"path", base::pathForPage(path)}});
    return true;
}

} // namespace gwpp
