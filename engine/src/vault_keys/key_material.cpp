/*
 * Finds, reads and parses the key-material file into its still masked form. read_key_material
 * picks the path, loads a small regular file into a secret buffer and passes it to
 * StoredFormReader, which walks the text once with a cursor and fills the result as it goes. A
 * failure at any step gives an empty optional without a reason, so a caller cannot tell an absent
 * file from a malformed one.
 */
#include "vault_keys/key_material.hpp"

#include "vault_keys/base64.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::vault_keys {

static constexpr const char* path_variable = "GWPP_KEY_MATERIAL";
static constexpr const char* relative_path = "Inkhollow++/key-material.json";
static constexpr off_t max_file_bytes = 1 << 16;

StoredKeyMaterial::~StoredKeyMaterial() {
    // The masks sit in plain arrays, and OPENSSL_cleanse is used because a compiler may drop an
    // ordinary memset just before the object's end.
    OPENSSL_cleanse(mask_a.data(), mask_a.size());
    OPENSSL_cleanse(mask_b.data(), mask_b.size());
}

// The first usable variable wins. XDG_CONFIG_HOME and HOME count only as absolute paths, otherwise
// the next choice is tried; an empty result means there is no path.
std::string key_material_path() {
    const char* given = std::getenv(path_variable);
    if (given != nullptr && *given != '\0') return given;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/" + relative_path;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/" + relative_path;
    return {};
}

static std::optional<SecretString> read_whole_file(const std::string& path) {
    // Non-blocking, and checked on the open file: a FIFO at the path must not hang the engine.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<SecretString> text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= max_file_bytes) {
        // One byte larger than the limit, so a file that grew after fstat is noticed: 65536 bytes
        // leave room for the read that reports the end, while 65537 fill the buffer and the loop
        // ends without a text.
        SecretString buffer(static_cast<std::size_t>(max_file_bytes) + 1, '\0');
        std::size_t used = 0;
        while (used < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // Only a clean end of file yields the text; a read error leaves it empty.
                if (got == 0) {
                    buffer.resize(used);
                    text = std::move(buffer);
                }
                break;
            }
            used += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return text;
}

// A reader for exactly the stored form: one object whose members are strings or arrays of
// strings, with no escapes (base64 needs none). Anything else makes the file unusable.
class StoredFormReader {
public:
    explicit StoredFormReader(std::string_view text) : text_(text) {}

    // May leave the target partly filled when it returns false, so the caller has to discard it.
    bool read(StoredKeyMaterial& into) {
        if (!expect('{')) return false;
        bool a = false, b = false;
        if (peek() == '}') return false;
        do {
            std::optional<SecretString> key = string();
            if (!key || !expect(':')) return false;
            const std::string_view name = key->view();
            if (name == "mask_a" || name == "mask_b") {
                std::optional<SecretString> value = string();
                if (!value || !mask(value->view(), name == "mask_a" ? into.mask_a : into.mask_b))
                    return false;
                (name == "mask_a" ? a : b) = true;
            } else if (name == "pepper" || name == "public_key" || name == "private_key") {
                std::vector<SecretString>& list = name == "pepper"       ? into.pepper
                                                  : name == "public_key" ? into.public_key
                                                                         : into.private_key;
                // A list that already holds fragments refuses a second member of the same name.
                if (!list.empty() || !strings(list)) return false;
            } else {
                return false;
            }
        } while (accept(','));
        if (!expect('}')) return false;
        skip_space();
        // Members may come in any order, so completeness is checked only here, together with the
        // absence of text after the closing brace.
        return pos_ == text_.size() && a && b && into.pepper.size() == pepper_fragments &&
               into.public_key.size() == public_key_fragments &&
               into.private_key.size() == private_key_fragments;
    }

private:
    void skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Returns a null character at the end of the text, which matches none of the symbols the
    // reader asks for.
    char peek() {
        skip_space();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    bool accept(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool expect(char c) { return accept(c); }

    std::optional<SecretString> string() {
        if (!accept('"')) return std::nullopt;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            // With backslashes refused, the characters between the quotes can be copied as they
            // stand.
            if (c == '\\' || c < 0x20) return std::nullopt;
            ++pos_;
        }
        // The text ended before a closing quote.
        if (pos_ == text_.size()) return std::nullopt;
        SecretString value(text_.substr(start, pos_ - start));
        ++pos_;
        return value;
    }

    bool strings(std::vector<SecretString>& list) {
        if (!accept('[')) return false;
        if (accept(']')) return true;
        do {
            std::optional<SecretString> item = string();
            if (!item) return false;
            list.push_back(std::move(*item));
        } while (accept(','));
        return expect(']');
    }

    static bool mask(std::string_view text, std::array<unsigned char, mask_bytes>& into) {
        Result<SecretBytes> bytes = base64::decode(text);
        // Exactly 32 bytes, that is 44 base64 characters, are accepted; the target is not touched
        // otherwise.
        if (!bytes || bytes->size() != mask_bytes) return false;
        std::copy(bytes->begin(), bytes->end(), into.begin());
        return true;
    }

    // Only a view, so the text must outlive the reader; read_key_material keeps it in a local for
    // that time.
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<StoredKeyMaterial> read_key_material() {
    const std::string path = key_material_path();
    if (path.empty()) return std::nullopt;
    std::optional<SecretString> text = read_whole_file(path);
    if (!text) return std::nullopt;
    StoredKeyMaterial material;
    if (!StoredFormReader(text->view()).read(material)) return std::nullopt;
    return material;
}

} // namespace gwpp::vault_keys
