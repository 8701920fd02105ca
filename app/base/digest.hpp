#pragma once
// MD5, SHA-256 and SHA-512 of bytes fed in one piece or many, written as lower-case hex.

#include <memory>
#include <string>
#include <string_view>

namespace gwpp::base {

enum class DigestKind { md5, sha256, sha512 };

class RunningDigest {
public:
    explicit RunningDigest(DigestKind kind);
    // Feeding in pieces gives the digest of feeding all at once; no bytes change nothing.
    void update(std::string_view bytes);
    // Ends the digest: two lower-case hex digits per byte.
    std::string hexDigest();
    // Starts again with no bytes, keeping the context (one per worker, not one per file).
    void restart();

    struct Context;

private:
    std::unique_ptr<Context, void (*)(Context*)> context_;
};

std::string hexDigestOf(DigestKind kind, std::string_view bytes);

} // namespace gwpp::base
