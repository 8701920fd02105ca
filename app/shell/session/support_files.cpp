/*
 * Stores two sealed texts of the page as private files in the folder of the session store, and
 * hands them back on request. The save handlers check the type of the seal and pass it to
 * persistSupportFile; the load handlers go straight to restoreSupportFile. Both do their file work
 * on the recovery queue and answer through the reply. The same size limit applies in each
 * direction, and a handler returns true even when its answer is an error.
 */
#include "shell/session/support_files.hpp"

#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/private_file.hpp"
#include "shell/app.hpp"
#include "shell/session/session_files.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp {

using nlohmann::json;

// Strict check: it also refuses cut-off sequences, overlong forms, surrogates and codes above
// 0x10FFFF. Empty text passes.
static bool isUTF8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte gives 0 and fails.
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        // The mask keeps the payload bits of the lead: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) |
        // 0x29 gives 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code each length may carry, indexed by length. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

static std::string supportPath(const App& app, const std::string& name) {
    return session::folderOf(app.store) + "/" + name;
}

// The paths are worked out before the job is queued, so the job itself does not use the app.
void persistSupportFile(App& app, std::optional<std::string> text, const std::string& name,
                        std::size_t limit, const PageReply& reply) {
    const auto path = supportPath(app, name);
    const auto folder = session::folderOf(app.store);
    replyOnQueue(app.recoveryIO, reply, [path, folder, text = std::move(text), limit, reply] {
        if (!text) {
            // A file that is already gone counts as removed, so removing twice succeeds.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                return reply.error("The file “" + base::lastPathComponent(path) +
                                   "” couldn’t be removed: " + std::strerror(errno) + ".");
            return reply.value(true);
        }
        // The limit counts bytes and is inclusive; a text over it leaves the old file as it was.
        if (text->size() > limit) return reply.error(invalid_seal_message);
        if (!base::makePrivateFolder(folder))
            return reply.error("The folder for the file couldn’t be created: " +
                               std::string(std::strerror(errno)) + ".");
        ::chmod(folder.c_str(), 0700);
        if (const auto failed = base::writePrivateFile(path, *text); !failed.empty())
            return reply.error(failed);
        ::chmod(path.c_str(), 0600);
        reply.value(true);
    });
}

void restoreSupportFile(App& app, const std::string& name, std::size_t limit,
                        const PageReply& reply) {
    replyOnQueue(app.recoveryIO, reply, [path = supportPath(app, name), limit, reply] {
        auto contents = base::readRegularFile(path);
        // A missing, oversized or non-UTF-8 file gives the same null, so the page cannot tell
        // these apart.
        if (!contents || contents->bytes.size() > limit || !isUTF8(contents->bytes))
            return reply.value(nullptr);
        reply.value(std::move(contents->bytes));
    });
}

// A string is required here, so unlike the personal key this request cannot remove the file.
bool serveSaveVaultSeal(App& app, EditorContext&, const json& request, const PageReply& reply) {
    const auto seal = request.find("seal");
    if (seal == request.end() || !seal->is_string()) {
        reply.error(invalid_seal_message);
        return true;
    }
    persistSupportFile(app, seal->get<std::string>(), vault_seal_file_name, vault_seal_limit,
                       reply);
    return true;
}

// Only an absent or null seal removes the stored vault: a seal of another type is a mistake
// of the page, and deleting the user's personal key for it would lose the key.
bool serveSavePersonalKeyVault(App& app, EditorContext&, const json& request,
                               const PageReply& reply) {
    const auto seal = request.find("seal");
    std::optional<std::string> text;
    // An empty string is still a text: it is written as an empty file and does not remove the
    // stored one.
    if (seal != request.end() && seal->is_string())
        text = seal->get<std::string>();
    else if (seal != request.end() && !seal->is_null()) {
        reply.error(invalid_seal_message);
        return true;
    }
    persistSupportFile(app, std::move(text), personal_key_file_name, personal_key_limit, reply);
    return true;
}

bool serveLoadVaultSeal(App& app, EditorContext&, const json&, const PageReply& reply) {
    restoreSupportFile(app, vault_seal_file_name, vault_seal_limit, reply);
    return true;
}

bool serveLoadPersonalKeyVault(App& app, EditorContext&, const json&, const PageReply& reply) {
    restoreSupportFile(app, personal_key_file_name, personal_key_limit, reply);
    return true;
}

} // namespace gwpp
