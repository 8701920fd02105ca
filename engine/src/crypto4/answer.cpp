#include "crypto4/answer.hpp"

#include <openssl/crypto.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <vector>

namespace gwpp::crypto4 {

// Caller-owned UTF-16 buffers, so that every copy of the answer is wiped.
using SecretUnits = std::vector<UChar, WipingAllocator<UChar>>;

// Runs an ICU "preflight, then fill" call into a wiping buffer.
template <typename Call>
static bool fill(SecretUnits& out, Call call) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = call(nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    out.assign(static_cast<std::size_t>(length) + 1, 0);
    status = U_ZERO_ERROR;
    call(out.data(), static_cast<int32_t>(out.size()), &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
}

SecretString normalize_answer(std::string_view answer) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) return {};

    SecretUnits utf16, normalized, lowered;
    const bool ok =
        fill(utf16,
             [&](UChar* dest, int32_t capacity, UErrorCode* error) {
                 int32_t length = 0;
                 u_strFromUTF8(dest, capacity, &length, answer.data(),
                               static_cast<int32_t>(answer.size()), error);
                 return length;
             }) &&
        fill(normalized,
             [&](UChar* dest, int32_t capacity, UErrorCode* error) {
                 return unorm2_normalize(nfkc, utf16.data(), static_cast<int32_t>(utf16.size()),
                                         dest, capacity, error);
             }) &&
        fill(lowered, [&](UChar* dest, int32_t capacity, UErrorCode* error) {
            // The root locale: the full mappings with the final-sigma rule, no language rules.
            return u_strToLower(dest, capacity, normalized.data(),
                                static_cast<int32_t>(normalized.size()), "", error);
        });
    if (!ok) return {};

    SecretString out;
    out.reserve(lowered.size() * 3);
    bool pending_space = false;
    char encoded[U8_MAX_LENGTH];
    for (int32_t i = 0; i < static_cast<int32_t>(lowered.size());) {
        UChar32 c = 0;
        U16_NEXT(lowered.data(), i, static_cast<int32_t>(lowered.size()), c);
        if (u_isUWhiteSpace(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        int32_t length = 0;
        U8_APPEND_UNSAFE(encoded, length, c);
        out.append(encoded, static_cast<std::size_t>(length));
    }
    OPENSSL_cleanse(encoded, sizeof encoded);
    return out;
}

} // namespace gwpp::crypto4
