/*
 * Computes digests with OpenSSL's EVP interface. Construction allocates the context and starts it,
 * updates feed it, and hexDigest finishes it; restart must come before the context is fed again.
 * An OpenSSL failure is thrown as a runtime_error.
 */
#include "base/digest.hpp"

#include <array>
#include <openssl/evp.h>
#include <stdexcept>

namespace gwpp::base {

// The algorithm is kept beside the state so that restart can begin again without the kind.
struct RunningDigest::Context {
    EVP_MD_CTX* state;
    const EVP_MD* algorithm;
};

namespace {

const EVP_MD* algorithmOf(DigestKind kind) {
    switch (kind) {
    case DigestKind::md5:
        return EVP_md5();
    case DigestKind::sha256:
        return EVP_sha256();
    case DigestKind::sha512:
        return EVP_sha512();
    }
    return nullptr;
}

// The header only declares Context, so the unique_ptr there needs this function as its deleter.
void freeContext(RunningDigest::Context* context) {
    EVP_MD_CTX_free(context->state);
    delete context;
}

} // namespace

RunningDigest::RunningDigest(DigestKind kind)
    : context_(new Context{EVP_MD_CTX_new(), algorithmOf(kind)}, freeContext) {
    // Throwing here leaks nothing: context_ is already built, so its deleter runs, and
    // EVP_MD_CTX_free accepts null.
    if (!context_->state) throw std::runtime_error("The digest is unavailable.");
    restart();
}

void RunningDigest::restart() {
    if (EVP_DigestInit_ex(context_->state, context_->algorithm, nullptr) != 1)
        throw std::runtime_error("The digest is unavailable.");
}

void RunningDigest::update(std::string_view bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(context_->state, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("The digest is unavailable.");
}

std::string RunningDigest::hexDigest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->state, digest.data(), &length) != 1)
        throw std::runtime_error("The digest is unavailable.");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xAF becomes "af".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

std::string hexDigestOf(DigestKind kind, std::string_view bytes) {
    RunningDigest digest(kind);
    digest.update(bytes);
    return digest.hexDigest();
}

} // namespace gwpp::base
