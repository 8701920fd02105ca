#include "crypto4/armor.hpp"

#include "crypto4/unicode_space.hpp"
#include "vault_keys/base64.hpp"

#include <array>

namespace gwpp::crypto4 {

static constexpr std::string_view format_lines[] = {
    "Format: GWPP-CRYPTO4-V1", "Format: GWPP-CRYPTO4-V2", "Format: GWPP-CRYPTO4-V3"};

// "layers:" is skipped on reading although nothing writes it.
static constexpr std::array<std::string_view, 6> header_prefixes = {
    "format:", "layers:", "cipher:", "key-id:", "recovery:", "key-mode:"};

bool is_locked(std::string_view text) {
    const std::string_view trimmed = trim_space(text);
    return trimmed.size() >= begin_line.size() && trimmed.starts_with(begin_line) &&
           trimmed.ends_with(end_line);
}

std::string wrap_base64_lines(std::string_view base64) {
    std::string out;
    out.reserve(base64.size() + base64.size() / body_line_length + 1);
    for (std::size_t at = 0; at < base64.size(); at += body_line_length) {
        if (at > 0) out += '\n';
        out += base64.substr(at, body_line_length);
    }
    return out;
}

std::string assemble_locked_text(const ArmorFields& fields,
                                 std::span<const unsigned char> container) {
    std::string text;
    const std::size_t body_chars = (container.size() + 2) / 3 * 4;
    text.reserve(body_chars + body_chars / body_line_length + 512 +
                 (fields.recovery_base64 ? fields.recovery_base64->size() : 0));
    const auto line = [&text](std::string_view a, std::string_view b = {}) {
        text += a;
        text += b;
        text += '\n';
    };
    line(begin_line);
    line(format_lines[fields.version - 1]);
    line(cipher_line);
    if (fields.version == 3) {
        line(key_id_prefix, fields.key_id.value_or(""));
        line(fields.require_private_key ? key_mode_required : key_mode_personal);
    }
    if (fields.recovery_base64) line(recovery_prefix, *fields.recovery_base64);
    base64::encode_lines(container, body_line_length, text);
    text += '\n';
    line(end_line);
    return text;
}

bool starts_with_ascii_ci(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::optional<std::vector<std::string_view>> inner_lines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::string_view rest = trim_space(text);
    while (true) {
        const std::size_t cut = rest.find('\n');
        pieces.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (pieces.size() < 3) return std::nullopt;
    std::vector<std::string_view> inner;
    inner.reserve(pieces.size() - 2);
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i)
        inner.push_back(trim_space(pieces[i]));
    return inner;
}

Result<std::string> body_text(std::string_view text) {
    std::optional<std::vector<std::string_view>> lines = inner_lines(text);
    if (!lines) return fail(incomplete);
    std::string body;
    body.reserve(text.size());
    for (std::string_view line : *lines) {
        if (line.empty()) continue;
        // Every header prefix ends in a colon at index 6 or 8: body lines fail at once.
        bool header = false;
        if ((line.size() > 6 && line[6] == ':') || (line.size() > 8 && line[8] == ':')) {
            for (std::string_view prefix : header_prefixes)
                header = header || starts_with_ascii_ci(line, prefix);
        }
        if (!header) body += line;
    }
    return body;
}

} // namespace gwpp::crypto4
