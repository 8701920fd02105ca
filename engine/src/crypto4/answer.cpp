#include "crypto4/answer.hpp"

#include <cstdint>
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

// NFKC turns one UTF-16 unit into at most 18.
static constexpr std::size_t nfkc_max_expansion = 18;

// Runs an ICU call into a wiping buffer of `capacity` units, growing it once when too small.
template <typename Call>
static bool fill(SecretUnits& out, std::size_t capacity, Call call) {
    out.assign(capacity + 1, 0);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = call(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length) + 1, 0);
        status = U_ZERO_ERROR;
        length = call(out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
}

SecretString normalize_answer(std::string_view answer) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) return {};

    SecretUnits utf16, normalized, lowered;
    // No copy outside wiping buffers: UTF-16 needs at most one unit per byte; NFKC gets its
    // bound, since its preflight would normalise into ICU's own heap; a lower-casing that
    // grows the text is retried, which copies nothing.
    const bool ok =
        answer.size() <= INT32_MAX / nfkc_max_expansion &&
        fill(utf16, answer.size(),
             [&](UChar* dest, int32_t capacity, UErrorCode* error) {
                 int32_t length = 0;
                 u_strFromUTF8(dest, capacity, &length, answer.data(),
                               static_cast<int32_t>(answer.size()), error);
                 return length;
             }) &&
        fill(normalized, utf16.size() * nfkc_max_expansion,
             [&](UChar* dest, int32_t capacity, UErrorCode* error) {
                 return unorm2_normalize(nfkc, utf16.data(), static_cast<int32_t>(utf16.size()),
                                         dest, capacity, error);
             }) &&
        fill(lowered, normalized.size(), [&](UChar* dest, int32_t capacity, UErrorCode* error) {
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
